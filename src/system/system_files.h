// What the system's file operations do alike on POSIX and Windows: open a
// table to be read, and list a directory. Each platform's file_ops_*.cc
// builds on it.
#pragma once

#include <string>
#include <vector>

#include "system/file_ops.h"

namespace vardeln {

class system_files : public file_ops {
 public:
  bool open_input(const std::string& path, input_source* source, uint64_t* size) override {
    return open_system_input(path, source, size);
  }
  void close_input(input_source& source) override { close_system_input(source); }
  bool list_directory(const std::string& dir, std::vector<dir_entry>* entries) override;
};

}  // namespace vardeln
