/*
 * Provides a file_ops that can only open and close inputs. The operations that would look at, read
 * or change files by path fail with EROFS, and remove does nothing. Opening and closing go to
 * open_system_input and close_system_input, which can also be called on their own.
 */
#include <cerrno>

#include "file_ops.h"
#include "platform.h"

namespace vardeln {

namespace {

// errno is set because callers such as rewrite build their message from it after a false.
bool read_only() {
  errno = EROFS;
  return false;
}

class input_ops : public file_ops {
 public:
  bool look(const std::string&, file_status*) override { return read_only(); }
  bool resolve(const std::string&, std::string*) override { return read_only(); }
  bool may_write(const std::string&) override { return read_only(); }
  bool read(const std::string&, bool, std::string*, file_status*) override { return read_only(); }
  bool create_temp(const std::string&, temp_file*) override { return read_only(); }
  bool own(const temp_file&, const file_status&) override { return read_only(); }
  bool keep_attributes(const std::string&, const temp_file&) override { return read_only(); }
  bool write(const temp_file&, std::string_view) override { return read_only(); }
  bool set_mode(const temp_file&, const file_status&) override { return read_only(); }
  bool flush(const temp_file&) override { return read_only(); }
  bool close(temp_file&) override { return read_only(); }
  bool replace(temp_file&, const std::string&) override { return read_only(); }
  bool exchange(temp_file&, const std::string&) override { return read_only(); }
  // create_temp fails here, so there is no temporary file to remove.
  void remove(temp_file&) override {}
  bool list_directory(const std::string&, std::vector<dir_entry>*) override { return read_only(); }
  bool open_input(const std::string& path, input_source* source, uint64_t* size) override {
    return open_system_input(path, source, size);
  }
  void close_input(input_source& source) override { close_system_input(source); }
};

}  // namespace

// Overwrites source->fd without closing it, so a source that is still open must be closed first.
// On failure fd is negative.
bool open_system_input(const std::string& path, input_source* source, uint64_t* size) {
  source->fd = open_input(path.c_str(), size);
  return source->fd >= 0;
}

void close_system_input(input_source& source) {
  if (source.fd >= 0) close_fd(source.fd);
  // With fd at -1 a second close does nothing. A reader then takes its bytes from source.text, as
  // read_block does for a negative fd.
  source.fd = -1;
}

file_ops& input_file_ops() {
  // One object serves all callers; it holds no state of its own.
  static input_ops ops;
  return ops;
}

}  // namespace vardeln
