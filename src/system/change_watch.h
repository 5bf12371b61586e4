// Being told by the system that files changed, for a language server that
// would otherwise look at every table again on each request. Linux tells
// through inotify (change_watch_linux.cc); elsewhere nothing is watched and
// nothing is ever quiet (change_watch_none.cc), so that every file is looked
// at again.
#pragma once

#include <memory>
#include <string>

namespace vardeln {

class change_watch {
 public:
  virtual ~change_watch() = default;
  // Watches the directory at path from now on: an entry made, removed,
  // renamed, written or touched there, and the directory itself moved,
  // removed or replaced.
  virtual void watch_directory(const std::string& path) = 0;
  // Watches the file at path, or where it would be made: its directory,
  // and through a link the file that the link leads to.
  virtual void watch_file(const std::string& path) = 0;
  // Whether nothing watched can have changed since the last call. False
  // where a change was told or changes were lost, and for good once a watch
  // could not be made: none on this system, too many, or a file whose
  // changes would not all be told (one on a network's file system, or a
  // file with another link, through which it may be written unseen).
  virtual bool quiet() = 0;
};

// This system's watch, which starts watching at its first call.
std::unique_ptr<change_watch> system_change_watch();

}  // namespace vardeln
