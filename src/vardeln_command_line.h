// vardeln's command line: vardeln FILE [-d|-d2].
#pragma once

#include <string_view>

#include "system/input_files.h"
#include "system/output.h"

namespace vardeln {

// The debug level that the second argument asks for: 1 for -d, 2 for -d2,
// the letters in either case; 0 for anything else.
int debug_level_of(std::string_view arg);

// The program, its table opened through files. Everything goes to out but
// the report of a failed write to out, or of out being the table file
// itself, which goes to err. Returns the exit status.
int run(int argc, const char* const* argv, output& out, output& err, input_files& files);

}  // namespace vardeln
