/*
 * Gathers small writes in a buffer and hands them to a descriptor or a string. The put functions
 * fill the buffer, and flush passes it to emit, which keeps the first error and from then on drops
 * what it is given. A caller can therefore write freely and look at the result of a last flush.
 * That flush is needed: the destructor frees the buffer without writing it.
 */
#include "system/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/platform.h"

namespace vardeln {

namespace {

// Without memory for a buffer the output is written unbuffered, so that an
// allocation failure can still be reported.
void init(output& out, size_t size) {
  out.buf = static_cast<char*>(std::malloc(size));
  out.cap = out.buf != nullptr ? size : 0;
}

// Writes n bytes to the descriptor or the string, unless a write failed.
void emit(output& out, const char* p, size_t n) {
  if (out.error != 0 || n == 0) return;
  if (out.fd < 0) {
    out.text->append(p, n);
    return;
  }
  out.error = write_all(out.fd, p, n);
}

}  // namespace

int write_all(int fd, const char* src, size_t n) {
  while (n > 0) {
    long done = write_fd(fd, src, n);
    // The result must not be 0 here, since emit would take that for success.
    if (done < 0) return errno != 0 ? errno : EIO;
    if (done == 0) return EIO;
    src += done;
    n -= static_cast<size_t>(done);
  }
  return 0;
}

output::~output() { std::free(buf); }

void open_output(output& out, int fd, size_t buffer_size) {
  out.fd = fd;
  init(out, buffer_size);
}

void open_output(output& out, std::string* text, size_t buffer_size) {
  out.text = text;
  init(out, buffer_size);
}

void put(output& out, const char* p, size_t n) {
  if (n == 0) return;
  // len never exceeds cap, so the difference cannot wrap. With cap 10 and len 8, 5 bytes flush the
  // 8 and are then buffered, while 12 bytes flush them and go straight to emit. Flushing first
  // keeps the bytes in order.
  if (n > out.cap - out.len) {
    flush(out);
    if (n >= out.cap || out.buf == nullptr) {
      emit(out, p, n);
      return;
    }
  }
  std::memcpy(out.buf + out.len, p, n);
  out.len += n;
}

void put_dos(output& out, const char* p, size_t n) {
  const char* end = p + n;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (nl == nullptr) {
      put(out, p, static_cast<size_t>(end - p));
      return;
    }
    size_t run = static_cast<size_t>(nl - p);
    // The 2 is for CR and LF: "ab\n" needs 4 free bytes to take this path, which looks at the room
    // just once.
    if (run + 2 <= out.cap - out.len) {
      std::memcpy(out.buf + out.len, p, run);
      out.len += run;
      out.buf[out.len++] = '\r';
      out.buf[out.len++] = '\n';
    } else {
      put(out, p, run);
      put(out, "\r\n", 2);
    }
    p = nl + 1;
  }
}

void put_quoted_line(output& out, std::string_view before, std::string_view name) {
  put(out, before);
  put_dos(out, name);  // a newline in the name, too, goes out as CR LF
  put(out, "'\r\n");
}

void put_decimal(output& out, size_t n) {
  char digits[24];
  char* d = digits + sizeof digits;
  // Digits come out last first, so they are stored backwards from the end: 305 stores 5, 0, then
  // 3. Testing after the step gives 0 its one digit.
  do *--d = static_cast<char>('0' + n % 10);
  while ((n /= 10) > 0);
  put(out, d, static_cast<size_t>(digits + sizeof digits - d));
}

bool flush(output& out) {
  emit(out, out.buf, out.len);
  out.len = 0;
  return out.error == 0;
}

}  // namespace vardeln
