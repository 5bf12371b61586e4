/*
 * Carries out the platform calls with the C runtime's descriptors and, where those say too little,
 * with Win32 handles. Names cross between UTF-8 and UTF-16 at this border: widened on the way in,
 * narrowed on the way out.
 */
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "system/platform.h"
#include "system/utf16.h"

namespace vardeln {

int open_input(const char* path, uint64_t* size) {
  // A name that is not UTF-8 names no file: the command line was converted
  // from UTF-16, so it always is.
  std::wstring wide;
  if (!widen(path, &wide)) {
    errno = ENOENT;
    return -1;
  }
  int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st;  // the plain stat holds sizes below 2 GiB only
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    return -1;
  }
  *size = (st.st_mode & _S_IFMT) == _S_IFREG ? static_cast<uint64_t>(st.st_size) : 0;
  return fd;
}

bool close_fd(int fd) { return _close(fd) == 0; }

long read_fd(int fd, char* dst, size_t n) {
  // The runtime takes an unsigned count but returns an int, so a request is cut to 1 GiB: one for
  // 3 GiB moves 1 GiB at most, and the caller asks again for the rest.
  unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _read(fd, dst, chunk);
}

long write_fd(int fd, const char* src, size_t n) {
  unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _write(fd, src, chunk);
}

bool same_regular_file(int a, int b) {
  HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(a));
  HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(b));
  // Pipes and consoles are ruled out first, as only files on disk have the volume and index
  // numbers compared below.
  if (GetFileType(ha) != FILE_TYPE_DISK || GetFileType(hb) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(ha, &ia) || !GetFileInformationByHandle(hb, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void prepare_standard_streams() {
  _setmode(0, _O_BINARY);
  // In text mode a written CR LF would come out as CR CR LF.
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

std::vector<const char*> utf8_arguments(int argc, char** argv, std::vector<std::string>* storage) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // When the wide command line cannot be split, or splits into another number of arguments than
  // argc, argv's bytes are taken as they are.
  if (wide == nullptr || n != argc) {
    storage->assign(argv, argv + argc);
  } else {
    for (int i = 0; i < n; i++) storage->push_back(narrow(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  std::vector<const char*> args;
  args.reserve(storage->size());
  // Pointers are taken only once storage is full, because growing it could move the strings. They
  // hold as long as the caller keeps storage unchanged.
  for (const std::string& a : *storage) args.push_back(a.c_str());
  return args;
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

// The process heap keeps freed blocks for reuse as it is.
void keep_freed_memory(size_t) {}

uint32_t current_user() { return UINT32_MAX; }

std::string current_directory() {
  // Given a null buffer, the runtime allocates one of the needed size, which is freed here after
  // the conversion.
  wchar_t* path = _wgetcwd(nullptr, 0);
  if (path == nullptr) return "";
  std::string utf8 = narrow(path);
  free(path);
  return utf8;
}

}  // namespace vardeln
