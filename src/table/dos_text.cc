#include "table/dos_text.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "system/platform.h"

namespace vardeln {

namespace {

// The most that one read asks for. Lines are looked for as they are needed,
// which is what keeps a pipe from being read past the end marker; the cap
// only keeps a read from filling a whole large arena before any line is
// looked at.
constexpr size_t BLOCK_SIZE = size_t{1} << 22;

// Makes room for at least want more bytes behind the text.
void grow(line_reader& reader, size_t want) {
  if (reader.cap - reader.len >= want) return;
  if (want > SIZE_MAX / 2 - reader.len) throw std::bad_alloc();
  size_t cap = reader.cap < 65536 ? 65536 : reader.cap;
  while (cap - reader.len < want) cap *= 2;
  char* data = static_cast<char*>(std::realloc(reader.data, cap));
  if (data == nullptr) throw std::bad_alloc();
  reader.data = data;
  reader.cap = cap;
}

// Reads and cleans more text; false when nothing more can come.
bool fill(line_reader& reader) {
  if (reader.at_end) return false;
  if (reader.cap == reader.len) grow(reader, 1);  // the arena doubles
  size_t room = reader.cap - reader.len;
  if (room > BLOCK_SIZE) room = BLOCK_SIZE;
  long got = read_block(reader.source, reader.data + reader.len, room);
  if (got <= 0) {
    if (got < 0) reader.error = errno != 0 ? errno : EIO;
    reader.at_end = true;
    return false;
  }
  bool stop = false;
  reader.len += clean_block(reader.data + reader.len, static_cast<size_t>(got), &stop);
  if (stop) reader.at_end = true;
  return true;
}

}  // namespace

size_t clean_block(char* p, size_t n, bool* stop) {
  if (const void* z = std::memchr(p, 0x1a, n)) {
    n = static_cast<size_t>(static_cast<const char*>(z) - p);
    *stop = true;
  }
  char* cr = static_cast<char*>(std::memchr(p, '\r', n));
  if (cr == nullptr) return n;
  char* out = cr;
  char* in = cr + 1;
  char* end = p + n;
  while (in < end) {
    char* next = static_cast<char*>(std::memchr(in, '\r', static_cast<size_t>(end - in)));
    char* stop_at = next != nullptr ? next : end;
    size_t run = static_cast<size_t>(stop_at - in);
    std::memmove(out, in, run);
    out += run;
    in = stop_at + 1;
  }
  return static_cast<size_t>(out - p);
}

line_reader::~line_reader() { std::free(data); }

void reserve_input(line_reader& reader, uint64_t size) {
  // One byte more holds the newline that a last line may lack. Without
  // memory for the whole file the arena grows as the text comes, since the
  // table may end long before the file does.
  if (size >= SIZE_MAX / 2 || size + 1 <= reader.cap - reader.len) return;
  size_t cap = reader.len + static_cast<size_t>(size) + 1;
  if (char* data = static_cast<char*>(std::realloc(reader.data, cap))) {
    reader.data = data;
    reader.cap = cap;
  }
}

bool next_line_slow(line_reader& reader, size_t* begin, size_t* end) {
  size_t scanned = reader.pos;
  for (;;) {
    const char* nl = nullptr;
    if (scanned < reader.len)
      nl = static_cast<const char*>(std::memchr(reader.data + scanned, '\n', reader.len - scanned));
    if (nl != nullptr) {
      *begin = reader.pos;
      *end = static_cast<size_t>(nl - reader.data) + 1;
      reader.pos = *end;
      return true;
    }
    scanned = reader.len;
    if (!fill(reader)) break;
  }
  if (reader.error != 0 || reader.pos == reader.len) return false;
  // A last line without a newline is still a line.
  grow(reader, 1);
  reader.data[reader.len++] = '\n';
  *begin = reader.pos;
  *end = reader.len;
  reader.pos = reader.len;
  return true;
}

}  // namespace vardeln
