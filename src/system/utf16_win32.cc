/*
 * Converts names between UTF-8 and UTF-16 with two system calls each way: the first, given no
 * buffer, returns the length, and the second fills a string of that size.
 */
#include <windows.h>

#include "system/utf16.h"

namespace vardeln {

bool widen(std::string_view s, std::wstring* wide) {
  wide->clear();
  // The system call fails on a length of zero, so an empty name is accepted before it.
  if (s.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                      &(*wide)[0], n);
  return true;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

}  // namespace vardeln
