#include "layout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vardeln {

namespace {

unsigned char fold(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Reads are made in blocks of this size, so that a pipe or a terminal is
// read only as far as the table needs.
constexpr size_t BLOCK_SIZE = size_t{1} << 22;

// Makes room for at least want more bytes behind the text.
void grow(line_reader& reader, size_t want) {
  if (reader.cap - reader.len >= want) return;
  size_t cap = reader.cap < 65536 ? 65536 : reader.cap;
  while (cap - reader.len < want) cap *= 2;
  char* data = static_cast<char*>(std::realloc(reader.data, cap));
  if (data == nullptr) throw std::bad_alloc();
  reader.data = data;
  reader.cap = cap;
}

// Reads one block behind the text; returns the bytes read, 0 at the end, or
// -1 with errno set.
long read_block(input_source& source, char* dst, size_t n) {
  if (source.fd < 0) {
    size_t left = source.text.size() - source.text_pos;
    if (n > left) n = left;
    if (n > 0) std::memcpy(dst, source.text.data() + source.text_pos, n);
    source.text_pos += n;
    return static_cast<long>(n);
  }
  for (;;) {
#ifdef _WIN32
    long got = _read(source.fd, dst, static_cast<unsigned>(n));
#else
    long got = static_cast<long>(read(source.fd, dst, n));
#endif
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Reads and cleans more text; false when nothing more can come.
bool fill(line_reader& reader) {
  if (reader.at_end) return false;
  size_t room = reader.cap - reader.len;
  if (room == 0) {
    grow(reader, 1);  // the arena doubles
    room = reader.cap - reader.len;
  }
  if (room > BLOCK_SIZE) room = BLOCK_SIZE;
  long got = read_block(reader.source, reader.data + reader.len, room);
  if (got < 0) {
    reader.error = errno != 0 ? errno : EIO;
    reader.at_end = true;
    return false;
  }
  if (got == 0) {
    reader.at_end = true;
    return false;
  }
  bool stop = false;
  reader.len += clean_block(reader.data + reader.len, static_cast<size_t>(got), &stop);
  if (stop) reader.at_end = true;
  return true;
}

}  // namespace

bool starts_folded(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); i++)
    if (fold(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(word[i]))
      return false;
  return true;
}

bool equals_folded(std::string_view text, std::string_view word) {
  return text.size() == word.size() && starts_folded(text, word);
}

std::string_view first_word(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(static_cast<unsigned char>(line[i]))) i++;
  size_t j = i;
  while (j < line.size() && !is_blank(static_cast<unsigned char>(line[j]))) j++;
  return line.substr(i, j - i);
}

uint64_t key_prefix(std::string_view key) {
  uint64_t prefix = 0;
  size_t n = key.size() < 7 ? key.size() : 7;
  for (size_t i = 0; i < n; i++)
    prefix |= uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
  return prefix | (key.size() < 8 ? key.size() : 8);
}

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

void reserve_input(line_reader& reader, size_t size) {
  // One byte more holds the newline that a last line may lack. Without
  // memory for the whole file the arena grows as the text comes, since the
  // table may end long before the file does.
  try {
    grow(reader, size + 1);
  } catch (const std::bad_alloc&) {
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
