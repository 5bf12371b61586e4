// The element list as the tests build it: the body read as the run reads
// it, so that offsets and spans are real, and sorted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/dos_text.h"
#include "table/element_list.h"
#include "table/key_sort.h"

namespace element_list_test {

using namespace vardeln;

// The body is read as the run reads it, so offsets and spans are real.
struct body {
  line_reader reader;
  element_list list;
  const char* text() const { return reader.data; }
};

inline void build(body& b, const std::string& text) {
  b.reader.source.text = text;
  ASSERT_TRUE(read_body(b.reader, b.list));
}

// The spans of the sorted list, each an element line with its comments.
inline std::vector<std::string> spans(const body& b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < element_count(b.list); i++) {
    uint32_t index = b.list.elements[i].index;
    out.emplace_back(b.text() + span_begin(b.list, index),
                     span_end(b.list, index) - span_begin(b.list, index));
  }
  return out;
}

inline std::vector<std::string> sorted(const std::string& text) {
  body b;
  build(b, text);
  sort_elements(b.list, b.text());
  return spans(b);
}

}  // namespace element_list_test
