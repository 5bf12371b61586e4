// UTF-8 as vardeln-fmt reads it, by one rule for the language server's
// positions and names and the reports' columns alike: a valid sequence is a
// character, and so are a lone surrogate's three bytes, which a client's
// UTF-16 text may hold; any other byte is a character of its own, which
// JSON writes as U+FFFD.
#pragma once

#include <cstddef>
#include <string_view>

namespace vardeln {

// The bytes of the character that s begins with, as the rule has it; 0
// where s begins with no valid sequence, and its first byte stands alone.
size_t utf8_sequence(std::string_view s);

// The bytes of the character at p of s: its sequence, or the one byte.
inline size_t utf8_char_size(std::string_view s, size_t p) {
  size_t n = utf8_sequence(s.substr(p));
  return n == 0 ? 1 : n;
}

}  // namespace vardeln
