#include <string>
#include <vector>

#include "fmt.h"
#include "output.h"
#include "platform.h"

int main(int argc, char** argv) {
  vardeln::use_binary_stdio();
  std::vector<std::string> args = vardeln::utf8_arguments(argc, argv);
  std::vector<const char*> arg_ptrs;
  arg_ptrs.reserve(args.size());
  for (const std::string& a : args) arg_ptrs.push_back(a.c_str());
  vardeln::output out, err;
  vardeln::open_output(out, 1);
  vardeln::open_output(err, 2, 4096);
  return vardeln::fmt_run(static_cast<int>(arg_ptrs.size()), arg_ptrs.data(), out, err,
                          vardeln::system_rewrite_ops());
}
