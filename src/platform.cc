#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace vardeln {

#ifdef _WIN32

namespace {

// UTF-8 to UTF-16; empty when the bytes are not UTF-8.
std::wstring widen(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, &w[0], n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

}  // namespace

int open_input(const char* path, uint64_t* size) {
  std::wstring wide = widen(path);
  int fd = wide.empty() ? _open(path, _O_RDONLY | _O_BINARY)
                        : _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st;  // the plain stat holds sizes below 2 GiB only
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    return -1;
  }
  *size = (st.st_mode & _S_IFMT) == _S_IFREG ? static_cast<uint64_t>(st.st_size) : 0;
  return fd;
}

void close_fd(int fd) { _close(fd); }

long read_fd(int fd, char* dst, size_t n) {
  unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _read(fd, dst, chunk);
}

long write_fd(int fd, const char* src, size_t n) {
  unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _write(fd, src, chunk);
}

bool same_file(int a, int b) {
  HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(a));
  HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(b));
  if (GetFileType(ha) != FILE_TYPE_DISK || GetFileType(hb) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(ha, &ia) || !GetFileInformationByHandle(hb, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void use_binary_stdio() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  if (wide == nullptr || n != argc) {
    args.assign(argv, argv + argc);
  } else {
    for (int i = 0; i < n; i++) args.push_back(narrow(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  return args;
}

#else

int open_input(const char* path, uint64_t* size) {
  int fd = open(path, O_RDONLY | O_BINARY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  return fd;
}

void close_fd(int fd) { close(fd); }

long read_fd(int fd, char* dst, size_t n) {
  for (;;) {
    long got = static_cast<long>(read(fd, dst, n));
    if (got >= 0 || errno != EINTR) return got;
  }
}

long write_fd(int fd, const char* src, size_t n) {
  for (;;) {
    long done = static_cast<long>(write(fd, src, n));
    if (done >= 0 || errno != EINTR) return done;
  }
}

bool same_file(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void use_binary_stdio() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace vardeln
