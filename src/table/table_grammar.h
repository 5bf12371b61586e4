// The grammar of a table file: the marker lines, comment lines, the key of an
// element line and the most element lines that a table may hold.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/ascii.h"

namespace vardeln {

// The most element lines that a table may hold.
constexpr int TABLE_LIMIT = 512;

// The lines that close a sorted table, as read (a writer makes each newline
// CR LF): the count line, "; table N lines", and the end marker line, or,
// for a table of more than TABLE_LIMIT element lines, "table line exceed
// 512" in its place.
constexpr std::string_view COUNT_LINE_HEAD = "; table ";
constexpr std::string_view COUNT_LINE_TAIL = " lines\n";
constexpr std::string_view END_LINE = "@END\n";
constexpr std::string_view LIMIT_LINE_HEAD = "table line exceed ";

// Whether a line is a count line; sets *count.
bool read_count_line(std::string_view line, size_t* count);

// Blanks (is_blank) separate words; every other byte, zero and 0x80 to
// 0xFF included, belongs to one.

// Most lines are told from the markers by their first byte, which is not
// a letter and so needs no folding.
inline bool is_start_marker(std::string_view line) {
  return !line.empty() && line[0] == '@' && starts_with_upper(line, "@TABLE");
}

inline bool is_end_marker(std::string_view line) {
  return !line.empty() && line[0] == '@' && starts_with_upper(line, "@END");
}

// Only a ';' in the very first column makes a comment; " ;" starts an
// element line.
inline bool is_comment(std::string_view line) { return !line.empty() && line[0] == ';'; }

// git's own size of conflict markers, and the shortest that a table holds:
// shorter ones are read as element lines.
constexpr size_t MIN_MARKER_SIZE = 7;

// The longest conflict markers written, well past what git's attribute is
// ever set to: a longer size asked for is written this long. In a table,
// markers shorter than MIN_MARKER_SIZE are written that long.
constexpr size_t MAX_MARKER_SIZE = 100000;

// Whether a line is one that a merge leaves where it conflicts: 7 or more
// of '<', '|' or '>', then a blank and a label or the line's end, or 7 or
// more of '=' alone. The line may end in a newline, CR LF or neither.
bool is_conflict_marker_line(std::string_view line);
inline bool is_conflict_marker(std::string_view line) {
  return !line.empty() && (line[0] == '<' || line[0] == '|' || line[0] == '>' || line[0] == '=') &&
         is_conflict_marker_line(line);
}

// The first word of a line, its key; empty when the line holds none.
std::string_view first_word(std::string_view line);

}  // namespace vardeln
