#include "element_list.h"

#include <algorithm>
#include <string>

#include "layout.h"

namespace vardeln {

namespace {

void push_boundary(element_list& list, uint64_t offset) {
  while (list.wraps.size() < (offset >> 32)) list.wraps.push_back(list.ends.size);
  push(list.ends, static_cast<uint32_t>(offset));
}

bool before(const element& a, const element& b) {
  uint64_t pa = symbol_prefix(a);
  uint64_t pb = symbol_prefix(b);
  return pa != pb ? pa < pb : a.index < b.index;
}

// Orders a run of elements whose prefixes are equal and partial by their
// whole keys; the run is in file order, and stays so among equal keys.
void sort_by_whole_key(const element_list& list, const char* text, element* first, element* last) {
  std::vector<std::pair<std::string_view, element>> run;
  run.reserve(static_cast<size_t>(last - first));
  for (element* e = first; e != last; ++e)
    run.emplace_back(element_symbol(list, text, e->index), *e);
  std::stable_sort(run.begin(), run.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& r : run) *first++ = r.second;
}

}  // namespace

void start_body(element_list& list, uint64_t begin) { push_boundary(list, begin); }

void add_element(element_list& list, const char* text, uint64_t begin, uint64_t end) {
  std::string_view line(text + begin, end - begin);
  std::string_view word = first_word(line);
  uint32_t index = static_cast<uint32_t>(list.elements.size);
  if (!word.empty()) {
    list.current_symbol_offset = begin + static_cast<uint64_t>(word.data() - line.data());
    list.current_symbol_size = word.size();
  } else if (list.current_symbol_size > 0) {
    list.inherited.push_back({index, list.current_symbol_offset, list.current_symbol_size});
  }
  uint64_t prefix = key_prefix({text + list.current_symbol_offset, list.current_symbol_size});
  push(list.elements, {static_cast<uint32_t>(prefix >> 32), static_cast<uint32_t>(prefix), index});
  push_boundary(list, end);
}

uint64_t boundary(const element_list& list, size_t slot) {
  uint64_t high = 0;
  if (!list.wraps.empty())
    high = static_cast<uint64_t>(std::upper_bound(list.wraps.begin(), list.wraps.end(), slot) -
                                 list.wraps.begin());
  return high << 32 | list.ends[slot];
}

std::string_view element_symbol(const element_list& list, const char* text, uint32_t index) {
  uint64_t begin = boundary(list, index);
  uint64_t end = boundary(list, size_t{index} + 1) - 1;  // the line's newline
  uint64_t line = end;
  while (line > begin && text[line - 1] != '\n') line--;
  std::string_view word = first_word({text + line, end - line});
  if (!word.empty()) return word;
  auto it = std::lower_bound(list.inherited.begin(), list.inherited.end(), index,
                             [](const inherited_symbol& s, uint32_t i) { return s.index < i; });
  if (it == list.inherited.end() || it->index != index) return {};
  return {text + it->offset, it->size};
}

void sort_elements(element_list& list, const char* text) {
  element* first = list.elements.begin();
  element* last = list.elements.end();
  std::sort(first, last, before);
  // Equal prefixes that are partial hide keys that may still differ.
  for (element* run = first; run != last;) {
    element* next = run + 1;
    while (next != last && symbol_prefix(*next) == symbol_prefix(*run)) ++next;
    if (next - run > 1 && prefix_is_partial(symbol_prefix(*run)))
      sort_by_whole_key(list, text, run, next);
    run = next;
  }
}

}  // namespace vardeln
