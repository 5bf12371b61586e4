// Buffered output to a file descriptor or to a string, with the conversion
// of each newline to CR LF that the table's DOS text needs.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vardeln {

struct output {
  int fd = -1;                  // written with write(2) when not negative
  std::string* text = nullptr;  // appended to otherwise
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;
  int error = 0;  // errno of the first failed write; nothing is written after it
  output() = default;
  output(const output&) = delete;
  output& operator=(const output&) = delete;
  ~output();
};

// Standard error's buffer: every message and finding of a file goes out in
// one write, as the file is done; vardeln writes one line at the most.
constexpr size_t MESSAGE_BUFFER_SIZE = 4096;

// Both allocate their buffer at once, so that an allocation failure later on
// can still be reported; they do not throw.
void open_output(output& out, int fd, size_t buffer_size = 65536);
void open_output(output& out, std::string* text, size_t buffer_size = 16384);

// Writes bytes as they are.
void put(output& out, const char* p, size_t n);
inline void put(output& out, std::string_view s) { put(out, s.data(), s.size()); }

// Writes bytes, each newline as CR LF.
void put_dos(output& out, const char* p, size_t n);
inline void put_dos(output& out, std::string_view s) { put_dos(out, s.data(), s.size()); }

// Writes a message line of DOS text: before, then the name and a closing
// quote.
void put_quoted_line(output& out, std::string_view before, std::string_view name);

// Writes the parts one after the other and a CR LF behind them: a line of
// the trace, which most often fits the buffer as it is, with one look at
// it and plain copies.
inline void put_line_of(output& out, std::string_view a, std::string_view b = {},
                        std::string_view c = {}, std::string_view d = {}) {
  size_t n = a.size() + b.size() + c.size() + d.size() + 2;
  if (n > out.cap - out.len) {
    for (std::string_view s : {a, b, c, d}) put(out, s);
    put(out, "\r\n", 2);
    return;
  }
  char* p = out.buf + out.len;
  for (std::string_view s : {a, b, c, d}) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  *p++ = '\r';
  *p++ = '\n';
  out.len += n;
}

// Writes a number in decimal.
void put_decimal(output& out, size_t n);

// Writes all n bytes to the descriptor, unbuffered; 0, or the errno of the
// write that failed (EIO for one that wrote nothing).
int write_all(int fd, const char* src, size_t n);

// Writes the buffer out; false if this or an earlier write failed.
bool flush(output& out);

}  // namespace vardeln
