/*
 * Answers the hooks with what Linux offers beyond POSIX: inode flags through an ioctl, ACLs and
 * extended attributes through libacl and libattr, and an exchange by renameat2.
 */
#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system/posix_hooks.h"

namespace vardeln {

namespace {

// libacl and libattr report through a context; errno tells the reason.
void ignore_message(struct error_context*, const char*, ...) {}

}  // namespace

bool flags_let_replace(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A file that cannot be opened has unknown flags and counts as replaceable, as does one whose
  // ioctl fails.
  if (fd < 0) return true;
  int flags = 0;
  bool fixed =
      ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  close(fd);
  return !fixed;
}

bool copy_acls_and_attributes(const std::string& from_path, int from_fd, const std::string& to_path,
                              int to_fd) {
  error_context context = {ignore_message, nullptr, nullptr};
  // Cleared so that an old value is not taken for the reason of a failure; if the libraries leave
  // it at 0, EIO is given.
  errno = 0;
  if (perm_copy_fd(from_path.c_str(), from_fd, to_path.c_str(), to_fd, &context) != 0 ||
      attr_copy_fd(from_path.c_str(), from_fd, to_path.c_str(), to_fd, nullptr, &context) != 0) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

int64_t modified_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t changed_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

bool swap_files(const std::string& a, const std::string& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  // Both can mean that the file system has no exchange, so callers need test for ENOSYS only.
  // Others, such as ENOENT, pass through.
  if (errno == EINVAL || errno == ENOTSUP) errno = ENOSYS;
  return false;
}

}  // namespace vardeln
