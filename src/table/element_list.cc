#include "table/element_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "table/table_grammar.h"

namespace vardeln {

namespace {

// Starts an empty body at offset begin of the text.
void start_body(element_list& list, uint64_t begin) { push(list.ends, begin); }

// Adds the element line that spans [begin, end) of the text; it takes along
// the comment lines that stand between the last element line and it.
void add_element(element_list& list, const char* text, uint64_t begin, uint64_t end) {
  const char* p = text + begin;
  const char* stop = text + end;
  while (p < stop && is_blank(static_cast<unsigned char>(*p))) p++;
  // An index names each element in 32 bits; a table with more element lines
  // than that is more than memory can hold anyway.
  if (list.elements.size == UINT32_MAX) throw std::bad_alloc();
  uint32_t index = static_cast<uint32_t>(list.elements.size);
  if (p < stop) {
    const char* word = p;
    while (p < stop && !is_blank(static_cast<unsigned char>(*p))) p++;
    list.current_symbol_offset = static_cast<uint64_t>(word - text);
    list.current_symbol_size = static_cast<uint64_t>(p - word);
    list.current_symbol_prefix = key_prefix({word, static_cast<size_t>(list.current_symbol_size)});
  } else if (list.current_symbol_size > 0) {
    list.inherited.push_back({index, list.current_symbol_offset, list.current_symbol_size});
  }
  element e{0, 0, index};
  set_prefix(e, list.current_symbol_prefix);
  push(list.elements, e);
  push(list.ends, end);
}

}  // namespace

uint64_t key_prefix(std::string_view key) {
  uint64_t prefix = 0;
  size_t n = std::min(key.size(), PREFIX_KEY_BYTES);
  for (size_t i = 0; i < n; i++)
    prefix |= uint64_t{static_cast<unsigned char>(key[i])} << (8 * (PREFIX_BYTES - 1 - i));
  return prefix | std::min(key.size(), PREFIX_BYTES);
}

bool read_body(line_reader& reader, element_list& list, bool* at_end_marker) {
  start_body(list, reader.pos);
  size_t begin, end;
  while (next_line(reader, &begin, &end)) {
    std::string_view line(reader.data + begin, end - begin);
    if (is_end_marker(line)) {
      if (at_end_marker != nullptr) *at_end_marker = true;
      return true;
    }
    if (!is_comment(line)) add_element(list, reader.data, begin, end);
  }
  return reader.error == 0;
}

// Where the key of element line index begins, with the rest of its line
// behind it: the key runs up to the first blank or the end of the view. The
// element's line is the last of its span; the comment lines come first.
std::string_view key_and_rest(const element_list& list, const char* text, uint32_t index) {
  const char* line = text + span_begin(list, index);
  const char* end = text + span_end(list, index);  // behind the newline
  while (const void* nl = std::memchr(line, '\n', static_cast<size_t>(end - 1 - line)))
    line = static_cast<const char*>(nl) + 1;
  while (line < end && is_blank(static_cast<unsigned char>(*line))) line++;
  if (line < end) return {line, static_cast<size_t>(end - line)};
  auto it = std::lower_bound(list.inherited.begin(), list.inherited.end(), index,
                             [](const inherited_key& k, uint32_t i) { return k.index < i; });
  if (it == list.inherited.end() || it->index != index) return {};
  return {text + it->offset, static_cast<size_t>(it->size)};
}

std::string_view element_key(const element_list& list, const char* text, uint32_t index) {
  std::string_view key = key_and_rest(list, text, index);
  return key.substr(0, key_length(key));
}

}  // namespace vardeln
