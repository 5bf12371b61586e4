#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "system/system_files.h"

namespace vardeln {

// Read with the system's own calls: the C++ library's directory iterator
// brings its streams and locales into the program, whose start every
// merge driver call pays for.
bool system_files::list_directory(const std::string& dir, std::vector<dir_entry>* entries) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) {
      error = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    dir_entry entry;
    entry.name = e->d_name;
    unsigned char type = e->d_type;
    struct stat st;
    if (type == DT_UNKNOWN && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      type = IFTODT(st.st_mode);
    entry.link = type == DT_LNK;
    // A link is a regular file where what it names is one; a directory is
    // one only as itself, so that a walk does not follow links.
    if (type == DT_DIR)
      entry.kind = file_kind::directory;
    else if (type == DT_REG ||
             (type == DT_LNK && fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)))
      entry.kind = file_kind::regular;
    entries->push_back(std::move(entry));
  }
  closedir(d);
  errno = error;
  return error == 0;
}

}  // namespace vardeln
