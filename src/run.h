// The run: the command line, the passes over the table file, the sorted
// table and the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos_text.h"
#include "element_list.h"
#include "output.h"

namespace vardeln {

// The debug level that the second argument asks for: 1 for -d, 2 for -d2,
// the letters in either case; 0 for anything else.
int debug_level_of(std::string_view arg);

// Writes the sorted body, the count line and the end marker; returns the
// exit status (1 for a table of more than TABLE_LIMIT element lines).
int write_table(const element_list& list, const char* text, output& out);

// Echoes the preamble of the table file that source delivers and writes it
// sorted; name is the file's name for a read failure. size, when known,
// sizes the arena. Returns the exit status.
int sort_table(input_source source, uint64_t size, std::string_view name, int debug_level,
               output& out);

// What vardeln writes for a table, and its exit status.
struct sorted_table {
  std::string text;
  int status = 0;
};

// Sorts a table held in memory, as vardeln sorts a file.
sorted_table sort_bytes(std::string_view bytes, int debug_level);

// The program: vardeln FILE [-d|-d2]. Everything goes to out but the report
// of a failed write to out, or of out being the table file itself, which
// goes to err. Returns the exit status.
int run(int argc, const char* const* argv, output& out, output& err);

}  // namespace vardeln
