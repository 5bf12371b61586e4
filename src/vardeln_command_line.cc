/*
 * Turns the arguments into one sort of one table and an exit status. What is put in out is flushed
 * at a single place near the end, so a failed write is seen there whichever branch ran.
 */
#include "vardeln_command_line.h"

#include <cstring>

#include "system/input_files.h"
#include "system/platform.h"
#include "table/sort_table.h"
#include "text/ascii.h"

namespace vardeln {

namespace {

void report(output& err, std::string_view a, std::string_view b, std::string_view c) {
  put(err, "vardeln: ");
  put(err, a);
  put(err, b);
  put(err, c);
  put(err, "\n");
  flush(err);
}

}  // namespace

int debug_level_of(std::string_view arg) {
  // The whole argument must match: "-d2" gives 2, while "-d3" or "-d2x" gives 0.
  if (equals_upper(arg, "-D")) return 1;
  if (equals_upper(arg, "-D2")) return 2;
  return 0;
}

int run(int argc, const char* const* argv, output& out, output& err, input_files& files) {
  // Stays 1 for the version line and for a file that can't be opened; only sort_table replaces it.
  int status = 1;
  uint64_t size = 0;
  input_source source;
  if (argc < 2) {
    put(out, "vardeln ver" VARDELN_VERSION " for morv.tbl\r\n");
  } else if (!files.open_input(argv[1], &source, &size)) {
    put_quoted_line(out, "Unable to open '", argv[1]);
  } else if (source.fd >= 0 && out.fd >= 0 && same_regular_file(source.fd, out.fd)) {
    // Writing the table over itself would lose it, or, appended to, grow it
    // until the disk is full.
    files.close_input(source);
    report(err, argv[1], ": input file is output file", "");
    return 1;
  } else {
    status = sort_table(source, size, argv[1], argc > 2 ? debug_level_of(argv[2]) : 0, out);
    files.close_input(source);
  }
  // A failed flush turns even a status of 0 from sort_table into 1.
  if (!flush(out)) {
    report(err, "write error: ", std::strerror(out.error), "");
    return 1;
  }
  return status;
}

}  // namespace vardeln
