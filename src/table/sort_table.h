// The sorter: a table file's preamble echoed, its body sorted and written
// with the count line and the end marker, from a file or from memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/output.h"
#include "table/dos_text.h"
#include "table/element_list.h"
#include "table/table_reading.h"

namespace vardeln {

// Writes the sorted body, the count line and the end marker, or the limit
// message; returns the exit status (1 for a table of more than TABLE_LIMIT
// element lines). Allocates nothing, so that it cannot fail half way.
int write_table(const element_list& list, const char* text, output& out);

// Writes the lines that close a table of count element lines: the count
// line and the end marker, or, where limited and the count is past
// TABLE_LIMIT, the limit line in place of the end marker (status 1).
int write_closing_lines(size_t count, bool limited, output& out);

// Writes the table that t holds in its sorted form: the preamble as read,
// and the body sorted, as vardeln writes them. Returns the exit status.
int write_sorted(table_reading& t, output& out);

// Echoes the preamble of the table file that source delivers and writes it
// sorted; name is the file's name for a read failure. size, when known,
// sizes the arena. Returns the exit status.
int sort_table(input_source source, uint64_t size, std::string_view name, int debug_level,
               output& out);

// What vardeln writes for a table, and its exit status.
struct sort_result {
  std::string text;
  int status = 0;
};

// Sorts a table held in memory, as vardeln sorts a file.
sort_result sort_bytes(std::string_view bytes, int debug_level);

// What vardeln writes for the table that t read.
sort_result sort_reading(table_reading& t);

}  // namespace vardeln
