#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/input_source.h"
#include "system/output.h"
#include "system/posix_hooks.h"
#include "system/system_files.h"

namespace vardeln {

namespace {

// The temporary file that a signal must remove: set and cleared with the
// signals blocked, so that the handler never sees it half written.
char pending_temp[PATH_MAX + 32];
volatile sig_atomic_t has_pending_temp = 0;
const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int sig) {
  if (has_pending_temp) unlink(pending_temp);
  // The handler was reset on entry, so the signal, raised again, ends the
  // program as it would have.
  raise(sig);
}

// Blocks the cleanup signals for its lifetime.
struct signals_blocked {
  sigset_t old;
  signals_blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : cleanup_signals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~signals_blocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void fill_status(const struct stat& st, file_status* status) {
  status->kind = S_ISREG(st.st_mode)   ? file_kind::regular
                 : S_ISDIR(st.st_mode) ? file_kind::directory
                                       : file_kind::other;
  status->device = static_cast<uint64_t>(st.st_dev);
  status->inode = static_cast<uint64_t>(st.st_ino);
  status->size = static_cast<uint64_t>(st.st_size);
  status->mtime_ns = modified_ns(st);
  status->ctime_ns = changed_ns(st);
  status->links = static_cast<uint64_t>(st.st_nlink);
  status->mode = static_cast<uint32_t>(st.st_mode & 07777);
  status->owner = static_cast<uint32_t>(st.st_uid);
  status->group = static_cast<uint32_t>(st.st_gid);
}

// The directory part of a path, "." when it has none.
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the directory's entries, so that a rename in it survives a crash.
void flush_directory_of(const std::string& path) {
  int dir = open(directory_of(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

bool fail_with(int e) {
  errno = e;
  return false;
}

// Closes fd and returns false, keeping the errno of what failed.
bool close_and_fail(int fd) {
  int e = errno;
  close(fd);
  return fail_with(e);
}

class posix_file_ops : public system_files {
 public:
  bool look(const std::string& name, file_status* status) override {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return false;
    fill_status(st, status);
    return true;
  }

  bool resolve(const std::string& name, std::string* path) override {
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr) return false;
    *path = real;
    free(real);
    return true;
  }

  // An append-only or immutable file, or directory, takes a new file but
  // never the rename over the table: refused before anything is written.
  bool may_write(const std::string& path) override {
    if (access(path.c_str(), W_OK) != 0) return false;
    for (const std::string& name : {path, directory_of(path)})
      if (!flags_let_replace(name)) return fail_with(EPERM);
    return true;
  }

  // Opens a file to be read, and looks at it: its descriptor, or -1 with
  // errno set, EISDIR for a directory.
  static int open_to_read(const std::string& path, bool wait, struct stat* st,
                          file_status* status) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0) {
      close_and_fail(fd);
      return -1;
    }
    fill_status(*st, status);
    if (S_ISDIR(st->st_mode)) {
      ::close(fd);
      errno = EISDIR;
      return -1;
    }
    return fd;
  }

  bool read(const std::string& path, bool wait, std::string* bytes, file_status* status) override {
    struct stat st;
    int fd = open_to_read(path, wait, &st, status);
    if (fd < 0) return false;
    bytes->clear();
    if (S_ISREG(st.st_mode)) bytes->reserve(static_cast<size_t>(st.st_size));
    input_source source;
    source.fd = fd;
    if (!read_rest(source, bytes)) return close_and_fail(fd);
    ::close(fd);
    return true;
  }

  bool holds(const std::string& path, std::string_view bytes, bool* same,
             file_status* status) override {
    struct stat st;
    int fd = open_to_read(path, false, &st, status);
    if (fd < 0) return false;
    input_source source;
    source.fd = fd;
    char buf[65536];
    size_t at = 0;
    for (long got; (got = read_block(source, buf, sizeof buf)) != 0;) {
      if (got < 0) return close_and_fail(fd);
      size_t n = static_cast<size_t>(got);
      if (n > bytes.size() - at || std::memcmp(buf, bytes.data() + at, n) != 0) {
        *same = false;
        ::close(fd);
        return true;
      }
      at += n;
    }
    *same = at == bytes.size();
    ::close(fd);
    return true;
  }

  bool create_temp(const std::string& target, temp_file* temp) override {
    std::string dir = directory_of(target);
    std::string name = (dir == "/" ? "" : dir) + "/.vardeln-fmt-XXXXXX";
    if (name.size() >= sizeof pending_temp) return fail_with(ENAMETOOLONG);
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    signals_blocked blocked;
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    temp->fd = fd;
    temp->path = buf.data();
    std::memcpy(pending_temp, buf.data(), buf.size());
    has_pending_temp = 1;
    return true;
  }

  bool own(const temp_file& temp, const file_status& like) override {
    struct stat st;
    if (fstat(temp.fd, &st) != 0) return false;
    if (st.st_uid == like.owner && st.st_gid == like.group) return true;
    return fchown(temp.fd, like.owner, like.group) == 0;
  }

  bool keep_attributes(const std::string& from, const temp_file& temp) override {
    int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    if (!copy_acls_and_attributes(from, fd, temp.path, temp.fd)) return close_and_fail(fd);
    ::close(fd);
    return true;
  }

  bool write(const temp_file& temp, std::string_view bytes) override {
    int e = write_all(temp.fd, bytes.data(), bytes.size());
    return e == 0 ? true : fail_with(e);
  }

  bool set_mode(const temp_file& temp, const file_status& like) override {
    return fchmod(temp.fd, static_cast<mode_t>(like.mode)) == 0;
  }

  bool create_new(const std::string& path, std::string_view bytes) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    int e = write_all(fd, bytes.data(), bytes.size());
    if (e == 0 && fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0) return true;
    unlink(path.c_str());
    return fail_with(e);
  }

  bool flush(const temp_file& temp) override { return fsync(temp.fd) == 0; }

  bool close(temp_file& temp) override {
    int fd = temp.fd;
    temp.fd = -1;
    return ::close(fd) == 0;
  }

  bool replace(temp_file& temp, const std::string& target) override {
    {
      signals_blocked blocked;
      if (rename(temp.path.c_str(), target.c_str()) != 0) return false;
      has_pending_temp = 0;
    }
    temp.path.clear();
    if (temp.durable) flush_directory_of(target);
    return true;
  }

  bool exchange(temp_file& temp, const std::string& target) override {
    // The temporary's path stays the one that a signal removes: it holds
    // the old table now, which the new one replaces.
    if (!swap_files(temp.path, target)) return false;
    if (temp.durable) flush_directory_of(target);
    return true;
  }

  void remove(temp_file& temp) override {
    int e = errno;
    if (temp.fd >= 0) close(temp);
    if (!temp.path.empty()) {
      signals_blocked blocked;
      unlink(temp.path.c_str());
      has_pending_temp = 0;
    }
    temp.path.clear();
    errno = e;
  }
};

}  // namespace

file_ops& system_file_ops() {
  static posix_file_ops ops;
  return ops;
}

void remove_temp_on_signals() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int s : cleanup_signals) sigaddset(&action.sa_mask, s);
  for (int s : cleanup_signals) {
    struct sigaction old {};
    // A signal that the caller ignores stays ignored, as nohup wants.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

}  // namespace vardeln
