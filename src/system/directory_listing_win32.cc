/*
 * Lists a directory through std::filesystem, appending to entries and reporting failure through
 * errno.
 */
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "system/system_files.h"

namespace vardeln {

namespace fs = std::filesystem;

bool system_files::list_directory(const std::string& dir, std::vector<dir_entry>* entries) {
  std::error_code ec;
  fs::directory_iterator it(fs::u8path(dir), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    dir_entry e;
    e.name = it->path().filename().u8string();
    // Kept apart from ec: an entry that cannot be examined is still listed, as other, and the walk
    // goes on.
    std::error_code kind_ec;
    e.link = it->is_symlink(kind_ec);
    if (it->symlink_status(kind_ec).type() == fs::file_type::directory)
      e.kind = file_kind::directory;
    else if (it->is_regular_file(kind_ec))  // through a link, too
      e.kind = file_kind::regular;
    entries->push_back(std::move(e));
  }
  // Entries added before a failure stay in the list.
  if (!ec) return true;
  errno = ec.default_error_condition().value();
  return false;
}

}  // namespace vardeln
