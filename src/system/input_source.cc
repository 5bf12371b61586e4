/*
 * Reads an input_source in blocks or to its end, from the descriptor when there is one, else from
 * the text, where text_pos keeps the place between calls.
 */
#include "system/input_source.h"

#include <cstring>

#include "system/platform.h"

namespace vardeln {

long read_block(input_source& source, char* dst, size_t n) {
  if (source.fd >= 0) return read_fd(source.fd, dst, n);
  size_t left = source.text.size() - source.text_pos;
  if (n > left) n = left;
  if (n > 0) std::memcpy(dst, source.text.data() + source.text_pos, n);
  source.text_pos += n;
  return static_cast<long>(n);
}

bool read_rest(input_source& source, std::string* bytes) {
  char buf[65536];
  // A short block does not end the loop, only 0 does; what was appended before a failed read stays
  // in bytes.
  for (long got; (got = read_block(source, buf, sizeof buf)) != 0;) {
    if (got < 0) return false;
    bytes->append(buf, static_cast<size_t>(got));
  }
  return true;
}

}  // namespace vardeln
