// Opening a table to be read as it is sorted: all that vardeln does with
// files, behind an interface so that a test can hold them in memory. The
// system's own is in input_file_ops.cc.
#pragma once

#include <cstdint>
#include <string>

#include "system/input_source.h"

namespace vardeln {

// Each call returns false with errno set when it fails.
class input_files {
 public:
  virtual ~input_files() = default;
  // Opens a table to be read as it is sorted, a block at a time: from a
  // descriptor, or from bytes held in memory; *size is its size where it is
  // known, else 0. Fails for a directory.
  virtual bool open_input(const std::string& path, input_source* source, uint64_t* size) = 0;
  // Closes what open_input opened.
  virtual void close_input(input_source& source) = 0;
};

// The system's opening of a table to read.
input_files& input_file_ops();

// open_input and close_input as the system does them, for vardeln's and
// vardeln-fmt's file operations alike.
bool open_system_input(const std::string& path, input_source* source, uint64_t* size);
void close_system_input(input_source& source);

}  // namespace vardeln
