// Raw bytes in: a file descriptor, or a string when a program runs
// in-process, read as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardeln {

// Where the bytes of a table file come from: a file descriptor, or a string
// when the sorter runs in-process.
struct input_source {
  int fd = -1;
  std::string_view text;
  size_t text_pos = 0;
};

// Appends all that is left of the source to bytes, as it is; false with
// errno set when a read fails.
bool read_rest(input_source& source, std::string* bytes);

// Reads up to n bytes into dst; returns the bytes read, 0 at the end, or -1
// with errno set.
long read_block(input_source& source, char* dst, size_t n);

}  // namespace vardeln
