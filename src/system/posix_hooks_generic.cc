// The hooks of a Unix that vardeln-fmt knows nothing more of than POSIX
// says. It sees no file flags, cannot swap two files in one step, and sees
// neither ACLs nor extended attributes: a rewrite keeps a file's mode, owner
// and group, and loses whatever the system keeps beyond them. It is built
// to show what a port must add, and for the suite to run on it; a system
// with ACLs needs hooks of its own before its users' files are rewritten.
#include <cerrno>

#include "system/posix_hooks.h"

namespace vardeln {

bool flags_let_replace(const std::string&) { return true; }

bool copy_acls_and_attributes(const std::string&, int, const std::string&, int) { return true; }

// POSIX.1-2008 gives a stat's times to the nanosecond.
int64_t modified_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t changed_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

bool swap_files(const std::string&, const std::string&) {
  errno = ENOSYS;
  return false;
}

}  // namespace vardeln
