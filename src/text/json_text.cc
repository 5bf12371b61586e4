#include "text/json_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace vardeln {

namespace {

// The bytes that stand for themselves in a JSON string.
struct plain_bytes {
  bool plain[256] = {};
  constexpr plain_bytes() {
    for (int c = 0x20; c < 0x80; c++) plain[c] = c != '"' && c != '\\';
  }
};
constexpr plain_bytes PLAIN;

// The end of the run of plain bytes from i on: eight at a time, as long as
// none of the eight is a control byte, a quote, a backslash or past ASCII.
size_t plain_run(std::string_view s, size_t i) {
  constexpr uint64_t ONES = 0x0101010101010101u, HIGH = 0x8080808080808080u;
  auto has_zero = [](uint64_t v) { return (v - ONES) & ~v & HIGH; };
  auto stops = [&](uint64_t v) {
    return (v & HIGH) | ((v - 0x20 * ONES) & ~v & HIGH) | has_zero(v ^ ('"' * ONES)) |
           has_zero(v ^ ('\\' * ONES));
  };
  for (; i + 16 <= s.size(); i += 16) {
    uint64_t v[2];
    std::memcpy(v, s.data() + i, 16);
    if (stops(v[0]) | stops(v[1])) break;
  }
  while (i < s.size() && PLAIN.plain[static_cast<unsigned char>(s[i])]) i++;
  return i;
}

}  // namespace

char* put_json_chars(char* p, std::string_view s) {
  static const char HEX[] = "0123456789abcdef";
  *p++ = '"';
  for (size_t i = 0; i < s.size();) {
    // A run of bytes that stand for themselves goes in at once.
    size_t plain = plain_run(s, i);
    if (plain > i) {
      p = put_raw(p, s.substr(i, plain - i));
      i = plain;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = static_cast<char>(c);
    } else if (c == '\n') {
      p = put_raw(p, "\\n");
    } else if (c == '\r') {
      p = put_raw(p, "\\r");
    } else if (c == '\t') {
      p = put_raw(p, "\\t");
    } else if (c < 0x20) {
      p = put_raw(p, "\\u00");
      *p++ = HEX[c >> 4];
      *p++ = HEX[c & 15];
    } else {
      size_t n = utf8_sequence(s.substr(i));
      if (n == 0) {
        p = put_raw(p, "\xef\xbf\xbd");
        i++;
        continue;
      }
      if (n == 3 && c == 0xed && static_cast<unsigned char>(s[i + 1]) >= 0xa0) {
        unsigned u = (0xdu << 12) | ((static_cast<unsigned>(s[i + 1]) & 0x3fu) << 6) |
                     (static_cast<unsigned>(s[i + 2]) & 0x3fu);
        p = put_raw(p, "\\u");
        for (int shift = 12; shift >= 0; shift -= 4) *p++ = HEX[(u >> shift) & 15];
      } else {
        p = put_raw(p, s.substr(i, n));
      }
      i += n;
      continue;
    }
    i++;
  }
  *p++ = '"';
  return p;
}

std::string json_string(std::string_view s) {
  std::string out;
  put_json_string(out, s);
  return out;
}

void put_json_string(std::string& out, std::string_view s) {
  put_in_room(out, json_room(s), [&](char* p) { return put_json_chars(p, s); });
}

}  // namespace vardeln
