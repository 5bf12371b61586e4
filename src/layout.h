// The layout of a table file: what a line is, the marker lines, comment
// lines and the key of an element line, and the reading of DOS text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vardeln {

// The most element lines that a table may hold.
constexpr int TABLE_LIMIT = 512;

// Space, tab, newline, vertical tab, form feed and carriage return separate
// words; every other byte, zero and 0x80 to 0xFF included, belongs to one.
inline bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether text begins with word, the letters a to z taken as upper case.
bool starts_folded(std::string_view text, std::string_view word);

// Whether text is word, the letters a to z taken as upper case.
bool equals_folded(std::string_view text, std::string_view word);

inline bool is_start_marker(std::string_view line) { return starts_folded(line, "@TABLE"); }

inline bool is_end_marker(std::string_view line) { return starts_folded(line, "@END"); }

inline bool is_comment(std::string_view line) { return !line.empty() && line[0] == ';'; }

// The first word of a line; empty when the line holds none.
std::string_view first_word(std::string_view line);

// An integer whose order is the order of keys as far as it can tell: the
// first seven bytes of the key, zero-padded, and its length up to 8. Two keys
// with different prefixes compare as their prefixes do; equal prefixes mean
// equal keys unless both keys are 8 bytes or longer.
uint64_t key_prefix(std::string_view key);

// Whether two keys with equal prefixes may still differ.
inline bool prefix_is_partial(uint64_t prefix) { return (prefix & 0xff) == 8; }

// Drops every carriage return from the n bytes at p and cuts them at the
// first Ctrl-Z, which ends the input. Returns the bytes that are left and
// sets *stop when a Ctrl-Z was found.
size_t clean_block(char* p, size_t n, bool* stop);

// Where the bytes of a table file come from: a file descriptor, or a string
// when the sorter runs in-process.
struct input_source {
  int fd = -1;
  std::string_view text;
  size_t text_pos = 0;
};

// The text read so far, in one growing arena. Lines are handed out as
// offsets, which stay valid when the arena moves.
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
void reserve_input(line_reader& reader, size_t size);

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
