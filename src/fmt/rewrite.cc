#include "fmt/rewrite.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "diff/quoted_name.h"

namespace vardeln {

namespace {

// Swaps the new table in where the system can, and makes sure that what it
// took out of the table's place is the file that was read, byte for byte:
// another program may have replaced or written the table since the last
// look. If not, that version goes back in place and the run says so.
// Returns the status; -1 where no swap can be done, and a rename must be.
int swap_in(const job& j, const std::string& path, const std::string& bytes,
            const std::string& sorted, const file_status& read_as, temp_file& temp,
            file_ops& files) {
  if (!files.exchange(temp, path)) {
    if (errno == ENOSYS) return -1;
    int e = errno;
    files.remove(temp);
    return say_errno(j, "cannot replace it: ", e);
  }
  bool same = false;
  file_status out;
  bool read_back = files.holds(temp.path, bytes, &same, &out);
  int read_error = errno;
  if (read_back && same_file(read_as, out) && same) {
    files.remove(temp);
    return 0;
  }
  if (!files.exchange(temp, path))
    return say(j,
               "changed while it was being sorted, and could not be put back: that version is " +
                   shown_name(temp.path) + ", the sorted one is in its place",
               2);
  // Another replacement came in between: the newest goes back in place,
  // and what comes out is a version it replaced.
  if (!files.holds(temp.path, sorted, &same, &out) || !same) files.exchange(temp, path);
  files.remove(temp);
  if (!read_back) return say_errno(j, "cannot read it back; left as it is: ", read_error);
  return say(j, CHANGED, 1);
}

}  // namespace

file_read not_read(int status) {
  file_read f;
  f.status = status;
  return f;
}

file_read read_to_rewrite(const job& j, file_ops& files, const file_status& looked) {
  if (looked.kind == file_kind::directory) return not_read(say(j, "Is a directory", 2));
  if (looked.kind != file_kind::regular) return not_read(say(j, "not a regular file", 2));
  file_read f;
  if (!files.resolve(j.name, &f.path)) return not_read(say(j, "not a regular file", 2));
  if (!files.read(f.path, false, &f.bytes, &f.as_read)) return not_read(say_errno(j, "", errno));
  if (f.as_read.kind != file_kind::regular) return not_read(say(j, "not a regular file", 2));
  if (!same_file(f.as_read, looked)) return not_read(say(j, CHANGED, 1));
  f.read = true;
  return f;
}

int rewrite(const job& j, const std::string& path, const std::string& bytes,
            const std::string& sorted, const file_status& read_as, file_ops& files, bool durable) {
  if (read_as.links > 1)
    return say(j, "has " + std::to_string(read_as.links) + " links; a rewrite would part them", 2);
  if (!files.may_write(path)) return say_errno(j, "cannot write: ", errno);
  temp_file temp;
  if (!files.create_temp(path, &temp)) return say_errno(j, "cannot write: ", errno);
  temp.durable = durable;
  auto abandon = [&](int status, std::string_view reason) {
    files.remove(temp);
    return say(j, reason, status);
  };
  auto abandon_errno = [&](const char* what) {
    return abandon(2, std::string(what) + std::strerror(errno));
  };
  // The new file takes the owner first, before it holds anything.
  if (!files.own(temp, read_as))
    return errno == EPERM ? abandon(2, "cannot keep its owner") : abandon_errno("cannot write: ");
  if (!files.keep_attributes(path, temp))
    return abandon_errno("cannot keep its ACLs and extended attributes: ");
  if (!files.write(temp, sorted) || !files.set_mode(temp, read_as) ||
      (durable && !files.flush(temp)) || !files.close(temp))
    return abandon_errno("cannot write: ");
  file_status now;
  if (!files.look(path, &now) || !unchanged(read_as, now)) return abandon(1, CHANGED);
  int swapped = swap_in(j, path, bytes, sorted, read_as, temp, files);
  if (swapped >= 0) return swapped;
  if (!files.replace(temp, path)) return abandon_errno("cannot replace it: ");
  return 0;
}

}  // namespace vardeln
