// JSON text as the server's messages and the reports write it: strings
// escaped, bytes that are no UTF-8 made U+FFFD by the rule of text/utf8.h,
// written straight into room made beforehand, so that a message sent on
// every key, hundreds of diagnostics long, takes no look at the room left
// for each piece of it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vardeln {

inline char* put_raw(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// The most bytes that s takes as a JSON string: a byte may become a \u00XX
// escape or a U+FFFD, and a lone surrogate's three bytes an escape of six.
inline size_t json_room(std::string_view s) { return 2 + 6 * s.size(); }

// Writes s as a JSON string at p, which has json_room(s) bytes; returns
// its end. Bytes that are no UTF-8 become U+FFFD, but for the three-byte
// forms of lone surrogates, which a client's UTF-16 text may hold and
// which go back as \u escapes.
char* put_json_chars(char* p, std::string_view s);

// Makes room behind out's bytes, writes there and keeps what was written.
template <typename write_fn>
void put_in_room(std::string& out, size_t room, write_fn write) {
  size_t at = out.size();
  out.resize(at + room);
  char* end = write(out.data() + at);
  out.resize(static_cast<size_t>(end - out.data()));
}

// s as a JSON string, and the same put behind out's bytes.
std::string json_string(std::string_view s);
void put_json_string(std::string& out, std::string_view s);

}  // namespace vardeln
