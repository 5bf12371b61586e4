/*
 * Ties an input source's descriptor to the platform's open and close calls. The class only
 * forwards to the two free functions, and one shared instance serves every caller.
 */
#include <cerrno>

#include "system/input_files.h"
#include "system/platform.h"

namespace vardeln {

namespace {

class input_ops : public input_files {
 public:
  bool open_input(const std::string& path, input_source* source, uint64_t* size) override {
    return open_system_input(path, source, size);
  }
  void close_input(input_source& source) override { close_system_input(source); }
};

}  // namespace

bool open_system_input(const std::string& path, input_source* source, uint64_t* size) {
  source->fd = open_input(path.c_str(), size);
  return source->fd >= 0;
}

void close_system_input(input_source& source) {
  if (source.fd >= 0) close_fd(source.fd);
  // With -1 stored, closing the source again does nothing.
  source.fd = -1;
}

input_files& input_file_ops() {
  static input_ops ops;
  return ops;
}

}  // namespace vardeln
