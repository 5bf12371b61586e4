// The element list: the element lines of a table's body with the comment
// lines in front of each, in the order of their keys.
//
// The body stays where the reader put it, in one arena; the list holds
// offsets into it. The comment lines that stand in front of an element line
// need no record of their own: they are the text between the end of the
// element line before it (or the start of the body) and the line itself, so
// an element's span of text is its comment lines followed by its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pod_array.h"

namespace vardeln {

// One element line, as the sort sees it: the prefix of its key (see
// key_prefix) in two halves, which keeps the record at 12 bytes, and its
// place among the element lines of the file.
struct element {
  uint32_t symbol_high;
  uint32_t symbol_low;
  uint32_t index;
};

inline uint64_t symbol_prefix(const element& e) {
  return uint64_t{e.symbol_high} << 32 | e.symbol_low;
}

// Where the key of a blank element line stands: in an earlier line.
struct inherited_symbol {
  uint32_t index;
  uint64_t offset;
  uint64_t size;
};

struct element_list {
  // In file order while the body is read, in key order after sort_elements.
  pod_array<element> elements;
  // ends[i + 1] is the low half of the offset behind element line i, newline
  // included; ends[0] is where the body starts. The comment lines pending for
  // the next element line begin at the last of them.
  pod_array<uint32_t> ends;
  // wraps[k] is the first slot of ends whose offset is 2^32 * (k + 1) or more.
  std::vector<size_t> wraps;
  // The blank element lines that took the key of an earlier line, by index.
  std::vector<inherited_symbol> inherited;
  // current_symbol: the key of the last element line that held a word.
  uint64_t current_symbol_offset = 0;
  uint64_t current_symbol_size = 0;
  uint64_t current_symbol_prefix = 0;  // its key_prefix
};

// Starts an empty body at offset begin of the text.
void start_body(element_list& list, uint64_t begin);

// Adds the element line that spans [begin, end) of the text; it takes along
// the comment lines that stand between the last element line and it.
void add_element(element_list& list, const char* text, uint64_t begin, uint64_t end);

inline size_t element_count(const element_list& list) { return list.elements.size; }

// Slot 0 is where the body starts and slot i + 1 is just behind element
// line i, so element line i with its comment lines spans the text from
// boundary(i) to boundary(i + 1).
uint64_t boundary(const element_list& list, size_t slot);

// The key of element line index.
std::string_view element_symbol(const element_list& list, const char* text, uint32_t index);

// Puts the elements in key order, elements with equal keys in file order.
void sort_elements(element_list& list, const char* text);

}  // namespace vardeln
