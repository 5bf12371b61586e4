#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <random>

#include "system/input_source.h"
#include "system/output.h"
#include "system/system_files.h"
#include "system/utf16.h"

namespace vardeln {

namespace {

// A Windows error code as the errno that strerror can name.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

bool fail_with(int e) {
  errno = e;
  return false;
}

bool fail_with_last_error() { return fail_with(errno_of(GetLastError())); }

// Every name goes through this one conversion; a name that is not UTF-8
// names no file.
bool wide_name(const std::string& name, std::wstring* wide) {
  return widen(name, wide) ? true : fail_with(ENOENT);
}

// A file time, in 100 ns ticks since 1601, as ns since 1970, as POSIX
// gives them and the clocks count: since 1601 they would not fit.
constexpr int64_t TICKS_TO_1970 = 116444736000000000;
int64_t to_ns(int64_t ticks) { return (ticks - TICKS_TO_1970) * 100; }
int64_t to_ns(LARGE_INTEGER t) { return to_ns(t.QuadPart); }

// The status of an open handle.
bool status_of(HANDLE h, file_status* status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return fail_with_last_error();
  status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? file_kind::directory
                 : GetFileType(h) == FILE_TYPE_DISK                 ? file_kind::regular
                                                                    : file_kind::other;
  status->device = info.dwVolumeSerialNumber;
  status->inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  status->size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  status->links = info.nNumberOfLinks;
  status->mode = info.dwFileAttributes;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    status->mtime_ns = to_ns(basic.LastWriteTime);
    status->ctime_ns = to_ns(basic.ChangeTime);
  } else {
    status->mtime_ns = to_ns(int64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                             info.ftLastWriteTime.dwLowDateTime);
  }
  return true;
}

// Opens the file that name names, links followed, to look at it only.
HANDLE open_to_look(const std::wstring& wide) {
  return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The directory part of a path, either slash ending it; "." when it has none.
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The temporary file that Ctrl-C, Ctrl-Break or the closing of the console
// must remove. The console calls its handler on a thread of its own: the
// lock keeps the handler from removing the file while it is renamed, and the
// program from going on once the handler holds it.
SRWLOCK pending_lock = SRWLOCK_INIT;
std::wstring pending_temp;

struct pending_locked {
  pending_locked() { AcquireSRWLockExclusive(&pending_lock); }
  ~pending_locked() { ReleaseSRWLockExclusive(&pending_lock); }
};

BOOL WINAPI on_console_event(DWORD event) {
  end_by_console_event(event);
  return TRUE;
}

// The attributes that a new file can be given and that say something of it.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                  FILE_ATTRIBUTE_READONLY;

class win32_file_ops : public system_files {
 public:
  bool look(const std::string& name, file_status* status) override {
    std::wstring wide;
    if (!wide_name(name, &wide)) return false;
    HANDLE h = open_to_look(wide);
    if (h == INVALID_HANDLE_VALUE) return fail_with_last_error();
    bool ok = status_of(h, status);
    CloseHandle(h);
    return ok;
  }

  bool resolve(const std::string& name, std::string* path) override {
    std::wstring wide;
    if (!wide_name(name, &wide)) return false;
    HANDLE h = open_to_look(wide);
    if (h == INVALID_HANDLE_VALUE) return fail_with_last_error();
    std::wstring real(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &real[0], static_cast<DWORD>(real.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= real.size()) {
      real.resize(n + 1);
      n = GetFinalPathNameByHandleW(h, &real[0], static_cast<DWORD>(real.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    bool ok = n > 0 && n < real.size();
    if (!ok) fail_with_last_error();
    CloseHandle(h);
    if (!ok) return false;
    real.resize(n);
    *path = narrow(real);
    return true;
  }

  bool may_write(const std::string& path) override {
    std::wstring wide;
    if (!wide_name(path, &wide)) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail_with_last_error();
    return (attributes & FILE_ATTRIBUTE_READONLY) ? fail_with(EACCES) : true;
  }

  bool read(const std::string& path, bool, std::string* bytes, file_status* status) override {
    std::wstring wide;
    if (!wide_name(path, &wide)) return false;
    int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
      // Windows refuses to open a directory as "Permission denied".
      file_status st;
      if (errno == EACCES && look(path, &st) && st.kind == file_kind::directory) errno = EISDIR;
      return false;
    }
    bool ok = status_of(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), status);
    bytes->clear();
    if (ok) bytes->reserve(static_cast<size_t>(status->size));
    input_source source;
    source.fd = fd;
    ok = ok && read_rest(source, bytes);
    int e = errno;
    _close(fd);
    errno = e;
    return ok;
  }

  bool create_temp(const std::string& target, temp_file* temp) override {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 rng(seed() ^ GetCurrentProcessId());
    std::string dir = directory_of(target);
    for (int attempt = 0; attempt < 100; attempt++) {
      std::string name = dir + "\\.vardeln-fmt-";
      for (int i = 0; i < 6; i++) name += letters[rng() % (sizeof letters - 1)];
      std::wstring wide;
      if (!wide_name(name, &wide)) return false;
      pending_locked locked;
      // Shared for deletion, so that the console's handler can remove it
      // while it is open.
      HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS) continue;
        return fail_with_last_error();
      }
      int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
      if (fd < 0) {
        CloseHandle(h);
        DeleteFileW(wide.c_str());
        return false;
      }
      temp->fd = fd;
      temp->path = name;
      pending_temp = wide;
      return true;
    }
    return fail_with(EEXIST);
  }

  // Windows gives a new file the owner that made it; ACLs are inherited from
  // the directory.
  bool own(const temp_file&, const file_status&) override { return true; }
  bool keep_attributes(const std::string&, const temp_file&) override { return true; }

  bool write(const temp_file& temp, std::string_view bytes) override {
    int e = write_all(temp.fd, bytes.data(), bytes.size());
    return e == 0 ? true : fail_with(e);
  }

  bool set_mode(const temp_file& temp, const file_status& like) override {
    // A read-only file is refused before this; the bit is kept all the same
    // should that change.
    DWORD attributes = like.mode & KEPT_ATTRIBUTES & ~FILE_ATTRIBUTE_READONLY;
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(temp.fd)),
                                    FileBasicInfo, &basic, sizeof basic))
      return fail_with_last_error();
    return true;
  }

  bool flush(const temp_file& temp) override { return _commit(temp.fd) == 0; }

  bool create_new(const std::string& path, std::string_view bytes) override {
    std::wstring wide;
    if (!wide_name(path, &wide)) return false;
    int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    int e = write_all(fd, bytes.data(), bytes.size());
    if (e == 0 && _commit(fd) != 0) e = errno;
    if (_close(fd) != 0 && e == 0) e = errno;
    if (e == 0) return true;
    _wunlink(wide.c_str());
    return fail_with(e);
  }

  bool close(temp_file& temp) override {
    int fd = temp.fd;
    temp.fd = -1;
    return _close(fd) == 0;
  }

  bool replace(temp_file& temp, const std::string& target) override {
    std::wstring from, to;
    if (!wide_name(temp.path, &from) || !wide_name(target, &to)) return false;
    pending_locked locked;
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return fail_with_last_error();
    pending_temp.clear();
    temp.path.clear();
    return true;
  }

  // Windows has no way to swap two files in one step.
  bool exchange(temp_file&, const std::string&) override {
    errno = ENOSYS;
    return false;
  }

  void remove(temp_file& temp) override {
    int e = errno;
    if (temp.fd >= 0) close(temp);
    std::wstring wide;
    if (!temp.path.empty() && widen(temp.path, &wide)) {
      pending_locked locked;
      _wunlink(wide.c_str());
      pending_temp.clear();
    }
    temp.path.clear();
    errno = e;
  }
};

}  // namespace

file_ops& system_file_ops() {
  static win32_file_ops ops;
  return ops;
}

void remove_temp_on_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void end_by_console_event(unsigned long) {
  // The lock is never given back: the program ends while it holds it.
  AcquireSRWLockExclusive(&pending_lock);
  if (!pending_temp.empty()) DeleteFileW(pending_temp.c_str());
  // As the console's own handler ends a program, for each of these events.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace vardeln
