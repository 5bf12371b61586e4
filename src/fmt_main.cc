/*
 * Runs vardeln-fmt as a process: it wraps descriptors 0, 1 and 2 and exits with the status of
 * fmt_run.
 */
#include <string>
#include <vector>

#include "fmt/fmt.h"
#include "system/file_ops.h"
#include "system/output.h"
#include "system/platform.h"

int main(int argc, char** argv) {
  vardeln::prepare_standard_streams();
  vardeln::remove_temp_on_signals();
  // Must live as long as args, whose pointers may lead into it.
  std::vector<std::string> storage;
  std::vector<const char*> args = vardeln::utf8_arguments(argc, argv, &storage);
  vardeln::input_source in;
  in.fd = 0;
  vardeln::output out, err;
  vardeln::open_output(out, 1);
  vardeln::open_output(err, 2, vardeln::MESSAGE_BUFFER_SIZE);
  return vardeln::fmt_run(static_cast<int>(args.size()), args.data(), in, out, err,
                          vardeln::system_file_ops());
}
