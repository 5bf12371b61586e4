// Every file operation of vardeln-fmt behind interfaces cut by what they
// serve: its reading and walking, and each step of a rewrite in place, so
// that a test can hold the files in memory, make any step fail or change
// the file between two steps; and the opening of a table to sort, which is
// all that vardeln needs (input_files.h). The system's implementation of
// them all is in file_ops_posix.cc and file_ops_win32.cc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/input_files.h"
#include "system/input_source.h"

namespace vardeln {

enum class file_kind { regular, directory, other };

// What is known of a file: which file it is, and enough of its state to see
// that it changed.
struct file_status {
  file_kind kind = file_kind::other;
  uint64_t device = 0;  // the volume's serial number on Windows
  uint64_t inode = 0;   // the file index on Windows
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;  // of the last change of its contents or its metadata
  uint64_t links = 1;
  uint32_t mode = 0;  // permission bits with setuid, setgid and sticky; attributes on Windows
  uint32_t owner = 0;
  uint32_t group = 0;
};

// Whether two statuses are of one file.
inline bool same_file(const file_status& a, const file_status& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether a file is still as it was: the same file, not written or touched.
inline bool unchanged(const file_status& then, const file_status& now) {
  return same_file(then, now) && then.size == now.size && then.mtime_ns == now.mtime_ns &&
         then.ctime_ns == now.ctime_ns;
}

// An entry of a directory: its name, and whether it is a directory itself
// (not a link to one), a regular file or a link to one, or something else.
struct dir_entry {
  std::string name;
  file_kind kind = file_kind::other;
  bool link = false;  // the entry is a link to what kind says
};

// The new file that is written beside the table and renamed over it.
struct temp_file {
  int fd = -1;
  std::string path;
  // Whether its place is forced to the disk once it is put in: not for a
  // file that is another program's temporary, which it reads back at once.
  bool durable = true;
};

// Each call of these returns false with errno set when it fails.

// Looking at files, reading them whole and walking directories.
class tree_files {
 public:
  virtual ~tree_files() = default;
  // Looks at the file that name names, following links.
  virtual bool look(const std::string& name, file_status* status) = 0;
  // The file's own path, every link resolved; fails for a file that has none
  // (a pipe, a deleted file), whose link may name it all the same.
  virtual bool resolve(const std::string& name, std::string* path) = 0;
  // Reads the whole file. Unless `wait`, the file is opened without waiting
  // for a writer, as a FIFO would have it wait. status is the file's as it
  // was read.
  virtual bool read(const std::string& path, bool wait, std::string* bytes,
                    file_status* status) = 0;
  // Reads the file as read() does, without waiting, and tells in *same
  // whether it holds bytes exactly. A system's own may read it piece by
  // piece rather than hold a second copy of a large file.
  virtual bool holds(const std::string& path, std::string_view bytes, bool* same,
                     file_status* status) {
    std::string now;
    if (!read(path, false, &now, status)) return false;
    *same = now == bytes;
    return true;
  }
  // The entries of a directory, in no order.
  virtual bool list_directory(const std::string& dir, std::vector<dir_entry>* entries) = 0;
};

// The steps of a rewrite in place, each one that a test can make fail, or
// change the file before.
class rewrite_steps {
 public:
  virtual ~rewrite_steps() = default;
  // Whether this user may write the file.
  virtual bool may_write(const std::string& path) = 0;
  // Creates an empty file beside target, in its directory, that only this
  // user may read; it is removed if a signal ends the program.
  virtual bool create_temp(const std::string& target, temp_file* temp) = 0;
  // Gives the new file the owner and group of the table (EPERM when this
  // user may not).
  virtual bool own(const temp_file& temp, const file_status& like) = 0;
  // Gives the new file the table's ACLs and extended attributes.
  virtual bool keep_attributes(const std::string& from, const temp_file& temp) = 0;
  virtual bool write(const temp_file& temp, std::string_view bytes) = 0;
  // Gives the new file the table's permission bits (attributes on Windows);
  // after the write, which may clear setuid and setgid.
  virtual bool set_mode(const temp_file& temp, const file_status& like) = 0;
  // Flushes the new file's data to the disk.
  virtual bool flush(const temp_file& temp) = 0;
  virtual bool close(temp_file& temp) = 0;
  // Renames the new file over target in one step, and flushes the
  // directory so that the rename survives a crash.
  virtual bool replace(temp_file& temp, const std::string& target) = 0;
  // Swaps the new file and target in one step, where the system and the
  // file system can: target is then the new file, and the new file's path
  // holds what target was, which remove() then removes. The directory is
  // flushed, so that the swap survives a crash. Fails with ENOSYS where it
  // cannot be done, and replace() is the way.
  virtual bool exchange(temp_file& temp, const std::string& target) = 0;
  // Makes a new file at path that holds bytes, written to the disk, with
  // the mode that new files get; fails with EEXIST where a file is there,
  // and leaves none behind where it fails.
  virtual bool create_new(const std::string& path, std::string_view bytes) = 0;
  // Removes the new file, or what its path holds after exchange(); nothing
  // is left of it.
  virtual void remove(temp_file& temp) = 0;
};

// Every file operation of vardeln-fmt.
class file_ops : public input_files, public tree_files, public rewrite_steps {};

file_ops& system_file_ops();

// From here on SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and
// the closing of the console) remove the temporary file before they end the
// program, as they would have without it.
void remove_temp_on_signals();

#ifdef _WIN32
// What the console's events do from then on: the temporary file is removed
// and the program ends as the console ends it. Tests call it at any step.
[[noreturn]] void end_by_console_event(unsigned long event);
#endif

}  // namespace vardeln
