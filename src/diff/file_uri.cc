#include "diff/file_uri.h"

namespace vardeln {

namespace {

#ifdef _WIN32
constexpr bool BACKSLASH_IS_SEPARATOR = true;
#else
constexpr bool BACKSLASH_IS_SEPARATOR = false;
#endif

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path that begins with a drive: C:/ or C:\, or C: alone.
bool names_drive(std::string_view path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '/' || (path[2] == '\\' && BACKSLASH_IS_SEPARATOR));
}

std::string encoded(std::string_view path) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = is_letter(ch) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                 c == '~' || c == '/';
    if (c == '\\' && BACKSLASH_IS_SEPARATOR) {
      out += '/';
    } else if (plain) {
      out += ch;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string file_uri_of(std::string_view path) {
  if (names_drive(path))
    return "file:///" + std::string(path.substr(0, 2)) + encoded(path.substr(2));
  return "file://" + encoded(path);
}

std::string path_of_file_uri(std::string_view uri) {
  if (uri.compare(0, 7, "file://") != 0) return "";
  uri.remove_prefix(7);
  // file:///C:/x is C:/x; file:///x is /x; a host other than none is not ours.
  if (uri.empty() || uri[0] != '/') return "";
  std::string path;
  for (size_t i = 0; i < uri.size(); i++) {
    int hi = i + 2 < uri.size() ? hex_digit(uri[i + 1]) : -1,
        lo = hi >= 0 ? hex_digit(uri[i + 2]) : -1;
    if (uri[i] == '%' && hi >= 0 && lo >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  if (path.size() >= 3 && is_letter(path[1]) && path[2] == ':' &&
      (path.size() == 3 || path[3] == '/'))
    path.erase(0, 1);
  return path;
}

std::string uri_reference(std::string_view path) {
  // An absolute path is a file: URI, for the log's readers to resolve
  // against nothing. A relative one keeps no colon, which would read as a
  // scheme's.
  if (names_drive(path) || (!path.empty() && path[0] == '/')) return file_uri_of(path);
  return encoded(path);
}

}  // namespace vardeln
