// Reading DOS text: carriage returns are dropped, a Ctrl-Z ends the input,
// and the text is handed out a line at a time from one growing arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "system/input_source.h"

namespace vardeln {

// Drops every carriage return from the n bytes at p and cuts them at the
// first Ctrl-Z, which ends the input. Returns the bytes that are left and
// sets *stop when a Ctrl-Z was found.
size_t clean_block(char* p, size_t n, bool* stop);

// The text read so far, in one arena. Lines are handed out as offsets, which
// stay valid when the arena moves.
struct line_reader {
  input_source source;
  char* data = nullptr;
  size_t len = 0;  // bytes read and cleaned
  size_t cap = 0;
  size_t pos = 0;  // start of the next line
  bool at_end = false;
  int error = 0;  // errno of a failed read
  line_reader() = default;
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;
  ~line_reader();
};

// Sizes the arena for a source of known size, so that it is read without
// moving, when there is memory for it.
void reserve_input(line_reader& reader, uint64_t size);

// Reads more input to find the next line; see next_line.
bool next_line_slow(line_reader& reader, size_t* begin, size_t* end);

// Finds the next line: *begin and *end are its offsets, newline included.
// A last line without a newline gets one. Returns false at the end of the
// input, or when a read failed (reader.error tells which).
inline bool next_line(line_reader& reader, size_t* begin, size_t* end) {
  if (reader.pos < reader.len) {
    const void* nl = std::memchr(reader.data + reader.pos, '\n', reader.len - reader.pos);
    if (nl != nullptr) {
      *begin = reader.pos;
      *end = static_cast<size_t>(static_cast<const char*>(nl) - reader.data) + 1;
      reader.pos = *end;
      return true;
    }
  }
  return next_line_slow(reader, begin, end);
}

}  // namespace vardeln
