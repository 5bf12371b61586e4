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

#include "table/dos_text.h"
#include "table/pod_array.h"
#include "table/table_grammar.h"

namespace vardeln {

// The bytes of a key prefix: the key's first bytes, and its length in the
// last byte.
constexpr size_t PREFIX_BYTES = 8;
constexpr size_t PREFIX_KEY_BYTES = PREFIX_BYTES - 1;

// An integer whose order is the order of keys as far as it can tell: the
// first seven bytes of the key, zero-padded, and its length up to 8. Two keys
// with different prefixes compare as their prefixes do; equal prefixes mean
// equal keys unless both keys are 8 bytes or longer.
uint64_t key_prefix(std::string_view key);

// Whether two keys with equal prefixes may still differ.
inline bool prefix_is_partial(uint64_t prefix) { return (prefix & 0xff) == PREFIX_BYTES; }

// One element line, as the sort sees it: the prefix of its key in two
// halves, which keeps the record at 12 bytes, and its place among the
// element lines of the file.
struct element {
  uint32_t key_high;
  uint32_t key_low;
  uint32_t index;
};

inline uint64_t prefix_of(const element& e) { return uint64_t{e.key_high} << 32 | e.key_low; }

inline void set_prefix(element& e, uint64_t prefix) {
  e.key_high = static_cast<uint32_t>(prefix >> 32);
  e.key_low = static_cast<uint32_t>(prefix);
}

// Where the key of a blank element line stands: in an earlier line.
struct inherited_key {
  uint32_t index;
  uint64_t offset;
  uint64_t size;
};

struct element_list {
  // In file order while the body is read, in key order after sort_elements.
  pod_array<element> elements;
  // ends[i + 1] is the offset just behind element line i, newline included;
  // ends[0] is where the body starts. The comment lines pending for the next
  // element line begin at the last of them.
  pod_array<uint64_t> ends;
  // The blank element lines that took the key of an earlier line, by index.
  std::vector<inherited_key> inherited;
  // current_symbol: the key of the last element line that held a word.
  uint64_t current_symbol_offset = 0;
  uint64_t current_symbol_size = 0;
  uint64_t current_symbol_prefix = 0;  // its key_prefix
};

// Reads the body from the reader's next line up to the end marker line or
// the end of the input, and sets *at_end_marker, where given, to which;
// false when a read failed.
bool read_body(line_reader& reader, element_list& list, bool* at_end_marker = nullptr);

inline size_t element_count(const element_list& list) { return list.elements.size; }

// Element line index with its comment lines spans the text from
// list.ends[index] to list.ends[index + 1].
inline uint64_t span_begin(const element_list& list, uint32_t index) { return list.ends[index]; }
inline uint64_t span_end(const element_list& list, uint32_t index) {
  return list.ends[size_t{index} + 1];
}

// Where the key of element line index begins, with the rest of its line
// behind it; a blank line's key is that of an earlier line.
std::string_view key_and_rest(const element_list& list, const char* text, uint32_t index);

// The length of the key at the front of a key_and_rest view, looked for from
// byte `from` on.
inline size_t key_length(std::string_view key_and_rest, size_t from = 0) {
  size_t n = from;
  while (n < key_and_rest.size() && !is_blank(static_cast<unsigned char>(key_and_rest[n]))) n++;
  return n;
}

// The key of element line index.
std::string_view element_key(const element_list& list, const char* text, uint32_t index);

}  // namespace vardeln
