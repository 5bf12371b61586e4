// What differs between Unix systems in vardeln-fmt's use of the disk, below
// the POSIX calls that file_ops_posix.cc makes for all of them: file flags,
// ACLs and extended attributes, the times of a stat, and a swap of two
// files. Each system has its hooks in a file of its own, chosen by the build
// (posix_hooks_linux.cc); a port to another Unix adds its own. The generic
// ones (posix_hooks_generic.cc) are POSIX's alone, and keep no ACLs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace vardeln {

// Whether the flags of the file or directory at path let it be replaced:
// false for an append-only or immutable one. True where the system has no
// such flags, or the file system none.
bool flags_let_replace(const std::string& path);

// Gives the file open as to_fd at to_path the ACLs and extended attributes
// of the one open as from_fd at from_path; false with errno set where they
// cannot be kept.
bool copy_acls_and_attributes(const std::string& from_path, int from_fd, const std::string& to_path,
                              int to_fd);

// The times of a stat, in nanoseconds: of the last change of the contents,
// and of the contents or the metadata.
int64_t modified_ns(const struct stat& st);
int64_t changed_ns(const struct stat& st);

// Swaps the two paths' files in one step; false with errno set, ENOSYS
// where the system or the file system cannot.
bool swap_files(const std::string& a, const std::string& b);

}  // namespace vardeln
