// vardeln-fmt's rewrite of a table in place: the file read as it is to be
// rewritten, and the new table written beside it and put in its place in
// steps that each go through file_ops, so that a test can fail any of them
// or change the file between two of them.
#pragma once

#include <string>

#include "fmt/fmt_job.h"
#include "system/file_ops.h"

namespace vardeln {

// A file as read: its bytes, its own path, every link resolved, and its
// status as it was read; or, where it was not read, the status that its run
// ends with, said already.
struct file_read {
  bool read = false;
  int status = 0;
  std::string path, bytes;
  file_status as_read;
};

// A file not read: the status its run ends with, said already.
file_read not_read(int status);

// Reads a file that is to be rewritten, as looked at: only a regular file,
// found through its links.
file_read read_to_rewrite(const job& j, file_ops& files, const file_status& looked);

// Writes sorted beside the file at path, read as bytes with status read_as,
// and swaps or renames it into the file's place, unless the file changed
// since it was read; the new file and its place forced to the disk, unless
// not durable (a file that is another program's temporary). Returns the
// status for the file.
int rewrite(const job& j, const std::string& path, const std::string& bytes,
            const std::string& sorted, const file_status& read_as, file_ops& files,
            bool durable = true);

}  // namespace vardeln
