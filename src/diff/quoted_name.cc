#include "diff/quoted_name.h"

namespace vardeln {

namespace {

// On Windows a backslash separates the parts of a path, and no name can hold
// a double quote or a control byte; elsewhere it is a byte of a name.
#ifdef _WIN32
constexpr bool BACKSLASH_IS_PLAIN = true;
#else
constexpr bool BACKSLASH_IS_PLAIN = false;
#endif

bool is_plain(unsigned char c) {
  // Bytes from 0x80 up are plain, so UTF-8 names stay readable; as signed chars they could be
  // negative and fail the first test.
  return c >= 0x20 && c != 0x7f && c != '"' && (c != '\\' || BACKSLASH_IS_PLAIN);
}

}  // namespace

bool needs_quotes(std::string_view name) {
  for (char c : name)
    if (!is_plain(static_cast<unsigned char>(c))) return true;
  return false;
}

std::string c_quoted(std::string_view name) {
  std::string q = "\"";
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (is_plain(c)) {
      q += ch;
      continue;
    }
    q += '\\';
    switch (c) {
      case '\t':
        q += 't';
        break;
      case '\n':
        q += 'n';
        break;
      case '\r':
        q += 'r';
        break;
      case '"':
      case '\\':
        q += ch;
        break;
      default:
        // Three octal digits every time, so a digit that follows in the name is not read into the
        // escape: 0x1b gives \033.
        q += static_cast<char>('0' + (c >> 6));
        q += static_cast<char>('0' + ((c >> 3) & 7));
        q += static_cast<char>('0' + (c & 7));
    }
  }
  return q + "\"";
}

std::string shown_name(std::string_view name) {
  return needs_quotes(name) ? c_quoted(name) : std::string(name);
}

}  // namespace vardeln
