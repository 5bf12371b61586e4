/*
 * Measures the character at the front of a string from its lead byte and the range its second byte
 * may take.
 */
#include "text/utf8.h"

namespace vardeln {

size_t utf8_sequence(std::string_view s) {
  // Past the end this reads 0, no continuation byte, so a sequence cut short gives 0.
  auto at = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  auto continues = [&](size_t i) { return (at(i) & 0xc0u) == 0x80u; };
  unsigned c = at(0);
  if (s.empty()) return 0;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) return continues(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    // After 0xe0 a lower second byte would be an overlong form.
    unsigned low = c == 0xe0 ? 0xa0 : 0x80;
    return at(1) >= low && continues(1) && continues(2) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    unsigned low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
    return at(1) >= low && at(1) <= high && continues(1) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace vardeln
