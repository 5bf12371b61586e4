// Bytes read as ASCII, as the table's grammar, git's ignore files and the
// server's headers all read them: blanks, and the letters a to z in either
// case. Every other byte, 0x80 to 0xFF included, is a byte as it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace vardeln {

// Space, tab, newline, vertical tab, form feed and carriage return.
inline bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The letters a to z as upper case; every other byte as it is.
inline unsigned char to_upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whether text begins with upper, a word written in upper case, text's
// letters taken in either case. A lower-case letter in upper matches
// nothing.
inline bool starts_with_upper(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); i++)
    if (to_upper(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(upper[i]))
      return false;
  return true;
}

// Whether text is upper, a word written in upper case, text's letters taken
// in either case.
inline bool equals_upper(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() && starts_with_upper(text, upper);
}

// Whether two bytes are one letter in either case, or one byte.
inline bool same_letter(unsigned char a, unsigned char b) { return to_upper(a) == to_upper(b); }

}  // namespace vardeln
