/*
 * Gives one set of file functions two bodies, one on the Windows calls and one on the POSIX calls,
 * of which a build takes one. Files are read whole through read_all or opened for reading by
 * descriptor. For rewriting a file there are separate steps: resolving its links, creating a
 * temporary file beside it, copying attributes, flushing, and moving the temporary file over the
 * target. On Windows, paths are taken as UTF-8 and widened for the wide calls.
 */
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
// Where the system has no such flag, zero lets the open call name it without effect.
#define O_BINARY 0
#endif

namespace vardeln {

namespace {

// Reads what is left of the file, size bytes expected, and closes it; false
// with errno set when a read fails.
bool read_all(int fd, uint64_t size, std::string* bytes) {
  bytes->clear();
  // The size only decides how much is reserved. The loop runs until read_fd gives 0, so a file
  // that grew or shrank since its size was taken is still read to its end.
  bytes->reserve(static_cast<size_t>(size));
  char buf[65536];
  for (;;) {
    long got = read_fd(fd, buf, sizeof buf);
    if (got < 0) {
      // Closing may overwrite errno, so the cause of the failed read is kept across it.
      int e = errno;
      close_fd(fd);
      errno = e;
      return false;
    }
    if (got == 0) break;
    bytes->append(buf, static_cast<size_t>(got));
  }
  close_fd(fd);
  return true;
}

}  // namespace

#ifdef _WIN32

namespace {

// UTF-8 to UTF-16; empty when the bytes are not UTF-8.
std::wstring widen(const char* s) {
  // The length -1 makes the count include the terminating null, which the last resize drops: "ab"
  // gives n = 3 and a string of 2. Invalid UTF-8 gives 0 here, and callers that see an empty
  // result can fall back to the bytes as they are.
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

// On success the caller owns the descriptor, and size is set only then. A path that is not UTF-8
// is opened by its plain bytes. Directories are refused, and anything else that is no regular
// file, such as a pipe, reports size 0, so 0 does not prove that there is nothing to read.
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

namespace {

// The time of the last write in 100 ns steps, finer than the seconds of
// _stat64, so that a change within the same second is seen too.
int64_t to_ns(FILETIME t) {
  return (static_cast<int64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 100;
}

// The time here has whole seconds only, scaled to nanoseconds; read_file and stat_file replace it
// where Windows gives them the file time.
void fill_info(const struct _stat64& st, file_info* info) {
  info->is_regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  info->is_directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime_ns = static_cast<int64_t>(st.st_mtime) * 1000000000;
  info->mode = st.st_mode & 0777;
}

// A Windows error code as the errno that strerror can name.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
      return ENOSPC;
    // Codes without a case of their own still get an errno, so the callers never leave a stale one
    // behind.
    default:
      return EIO;
  }
}

}  // namespace

bool read_file(const std::string& path, std::string* bytes, file_info* info) {
  std::wstring wide = widen(path.c_str());
  int fd = wide.empty() ? _open(path.c_str(), _O_RDONLY | _O_BINARY)
                        : _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) {
    _close(fd);
    return false;
  }
  fill_info(st, info);
  if (info->is_directory) {
    _close(fd);
    // Set after the close, which could otherwise change it.
    errno = EISDIR;
    return false;
  }
  FILETIME written;
  if (GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &written))
    info->mtime_ns = to_ns(written);
  return read_all(fd, info->size, bytes);
}

bool stat_file(const std::string& path, file_info* info) {
  struct _stat64 st;
  std::wstring wide = widen(path.c_str());
  if ((wide.empty() ? _stat64(path.c_str(), &st) : _wstat64(wide.c_str(), &st)) != 0) return false;
  fill_info(st, info);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
    info->mtime_ns = to_ns(data.ftLastWriteTime);
  return true;
}

// No links are followed on Windows; the path comes back unchanged.
std::string resolve_links(const std::string& path) { return path; }

// The name is the target's with the process id and a serial that grows over all calls, so the file
// lies in the target's directory and can be moved over it within one volume. _O_EXCL makes the
// open fail rather than reuse an existing file; only that failure, EEXIST, is tried again with the
// next serial, up to 100 times.
int create_temp_beside(const std::string& target, std::string* temp_path) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name = target + ".vardeln-fmt-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(serial++);
    std::wstring wide = widen(name.c_str());
    int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      *temp_path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Nothing is copied on Windows, so true here does not mean that the mode was applied.
bool copy_attributes(int, const std::string&, unsigned) { return true; }

bool flush_to_disk(int fd) { return _commit(fd) == 0; }

// Without the flag that allows copying, a move to another volume fails instead of turning into a
// slow copy. Write-through makes the call return only once the move has reached the disk.
bool replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(widen(from.c_str()).c_str(), widen(to.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // MoveFileExW reports through GetLastError and leaves errno alone, so the code is translated for
  // callers that read errno.
  errno = errno_of(GetLastError());
  return false;
}

void remove_file(const std::string& path) { _wunlink(widen(path.c_str()).c_str()); }

// Tests that the path exists and lacks the read-only attribute. Access lists are not consulted, so
// opening the file may still be denied.
bool may_write(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path.c_str()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = errno_of(GetLastError());
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    errno = EACCES;
    return false;
  }
  return true;
}

bool close_fd(int fd) { return _close(fd) == 0; }

long read_fd(int fd, char* dst, size_t n) {
  // _read takes an unsigned count but returns an int, so a request is cut to 1 GiB: asked for 3
  // GiB, it gives at most 1. Callers must loop until 0, as read_all does.
  unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _read(fd, dst, chunk);
}

long write_fd(int fd, const char* src, size_t n) {
  // Cut to 1 GiB as in read_fd, so fewer bytes than asked may be written; the caller goes on from
  // the returned count.
  unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _write(fd, src, chunk);
}

// Two files are the same when the volume serial and both halves of the file index agree. Consoles
// and pipes are never the same as anything, since only disk files are compared.
bool same_file(int a, int b) {
  HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(a));
  HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(b));
  if (GetFileType(ha) != FILE_TYPE_DISK || GetFileType(hb) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(ha, &ia) || !GetFileInformationByHandle(hb, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// In text mode the runtime would turn LF into CR LF on output, and on input drop the CR again and
// take Ctrl-Z for the end. The change affects only what is read or written after it.
void use_binary_stdio() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

std::vector<const char*> utf8_arguments(int argc, char** argv, std::vector<std::string>* storage) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // When the wide command line splits into another number of arguments than argc, the two do not
  // correspond, and argv is used as it is.
  if (wide == nullptr || n != argc) {
    storage->assign(argv, argv + argc);
  } else {
    for (int i = 0; i < n; i++) storage->push_back(narrow(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  // The pointers are taken only once storage is complete, because its growth could move the
  // strings. They point into storage, which must outlive the result and stay unchanged.
  std::vector<const char*> args;
  args.reserve(storage->size());
  for (const std::string& a : *storage) args.push_back(a.c_str());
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

namespace {

// Seconds and nanoseconds are joined: 2 s and 5 ns give 2000000005. The mask keeps the setuid,
// setgid and sticky bits besides the permissions.
void fill_info(const struct stat& st, file_info* info) {
  info->is_regular = S_ISREG(st.st_mode);
  info->is_directory = S_ISDIR(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info->mode = st.st_mode & 07777;
}

// The directory part of a path, "." when it has none.
std::string directory_of(const std::string& path) {
  // "a/b" gives "a", "/b" gives "/", and "b" gives ".".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool read_file(const std::string& path, std::string* bytes, file_info* info) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  fill_info(st, info);
  if (info->is_directory) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  // Only a regular file's size tells its length; for others nothing is reserved and read_all reads
  // until the end.
  return read_all(fd, info->is_regular ? info->size : 0, bytes);
}

bool stat_file(const std::string& path, file_info* info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  fill_info(st, info);
  return true;
}

// Renaming onto a symbolic link would replace the link itself, so its target is looked up first.
// Where realpath fails, as for a missing file, the path is returned as given.
std::string resolve_links(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  free(real);
  return resolved;
}

// The file is made in the target's directory because rename cannot cross file systems. For "/b"
// the directory is left out, so the name starts with "/.b" and not "//.b". mkstemp fills in the
// X's in place, hence the writable, null-terminated buffer, and creates the file for its owner
// only.
int create_temp_beside(const std::string& target, std::string* temp_path) {
  std::string dir = directory_of(target);
  size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string name = (dir == "/" ? "" : dir) + "/." + base + ".vardeln-fmt-XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0) *temp_path = buf.data();
  return fd;
}

bool copy_attributes(int fd, const std::string& like, unsigned mode) {
  struct stat st;
  // The owner can be kept only by the superuser; the mode always.
  if (stat(like.c_str(), &st) == 0 && (st.st_uid != geteuid() || st.st_gid != getegid()))
    (void)!fchown(fd, st.st_uid, st.st_gid);
  // The mode comes after the owner, since changing the owner can clear the setuid and setgid bits.
  return fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

// To be called before replace_file: otherwise a crash could leave the target's name on contents
// that never reached the disk.
bool flush_to_disk(int fd) { return fsync(fd) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  // Syncing the directory makes the rename itself last through a crash. A failure here is ignored,
  // as the target has already been replaced.
  int dir = open(directory_of(to).c_str(), O_RDONLY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

// access checks with the real user id, not the effective one.
bool may_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool close_fd(int fd) { return close(fd) == 0; }

// A read interrupted by a signal before any data came is repeated, so callers never see EINTR.
// Fewer bytes than asked may come back, and 0 means the end.
long read_fd(int fd, char* dst, size_t n) {
  for (;;) {
    long got = static_cast<long>(read(fd, dst, n));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Repeats only interrupted calls; a partial write is returned as it is, for the caller to
// continue.
long write_fd(int fd, const char* src, size_t n) {
  for (;;) {
    long done = static_cast<long>(write(fd, src, n));
    if (done >= 0 || errno != EINTR) return done;
  }
}

bool same_file(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Testing one side for a regular file is enough, since equal device and inode mean the same
  // file.
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void use_binary_stdio() {}

// The arguments are passed on as they are, so the result points into argv and storage stays
// untouched.
std::vector<const char*> utf8_arguments(int argc, char** argv, std::vector<std::string>*) {
  return std::vector<const char*>(argv, argv + argc);
}

#endif

}  // namespace vardeln
