/*
 * Hands run the arguments as UTF-8 and outputs on descriptors 1 and 2; its result is the exit
 * status.
 */
#include <string>
#include <vector>

#include "system/output.h"
#include "system/platform.h"
#include "vardeln_command_line.h"

int main(int argc, char** argv) {
  vardeln::prepare_standard_streams();
  // Outlives the call to run, since args may point into it.
  std::vector<std::string> storage;
  std::vector<const char*> args = vardeln::utf8_arguments(argc, argv, &storage);
  vardeln::output out, err;
  vardeln::open_output(out, 1);
  vardeln::open_output(err, 2, vardeln::MESSAGE_BUFFER_SIZE);
  return vardeln::run(static_cast<int>(args.size()), args.data(), out, err,
                      vardeln::input_file_ops());
}
