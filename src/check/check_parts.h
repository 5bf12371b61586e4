// The parts of the check that its incremental form uses again, for the
// check's own files alone.
#pragma once

#include <string_view>

#include "check/table_check.h"

namespace vardeln {

// What is said of a line that holds a conflict marker.
constexpr const char* CONFLICT_MARKER_FOUND = "a merge conflict marker";

// Where a key sorts before the key above it, the finding that says so, on
// its line (which holds the key, or whose key is an earlier line's); else
// false.
bool order_finding(size_t line, std::string_view line_text, std::string_view key,
                   std::string_view above_key, finding* out);

// The findings of the lines behind the last element line, which is
// last_line: comment lines, the last of which may be the count line, and the
// end marker line. They are read from closing as the reader gives them, each
// line ended by a newline and with no CR, as far as the end marker line; the
// check's elements and conflict markers are known.
void check_closing(std::string_view closing, size_t last_line, size_t file_lines,
                   check_result& check);

// Whether a finding is the one that counts the line ends that are not CR LF.
bool counts_line_ends(const finding& f);

// The finding on the first element line past the limit, of a table that
// has that many.
finding limit_finding(size_t line, size_t elements);

}  // namespace vardeln
