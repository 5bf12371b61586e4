// One reading of a table file, as the sorter reads it: the text with its
// carriage returns dropped and cut at a Ctrl-Z, the preamble up to and
// including the start marker line, and the body's element list, read up to
// and including the end marker line and no further. The sorter, the check,
// the sorted form and the merge all take this one record.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/output.h"
#include "table/dos_text.h"
#include "table/element_list.h"

namespace vardeln {

struct table_reading {
  line_reader reader;  // the text as read
  element_list list;   // the body's element lines, in file order until sorted
  bool has_table = false;
  uint64_t body_begin = 0;  // the offset behind the start marker line
  size_t start_line = 0;    // the start marker's line number, from 1
  // The comment lines behind the last element line, and the end marker
  // line, if the body has one, lie from list.ends[count] to body_end.
  uint64_t body_end = 0;
  bool has_end = false;
  bool failed = false;  // a read failed: reader.error says why
};

// Reads the table that source delivers; size, when known, sizes the arena.
// Where echo is given, each preamble line goes to it as it is read, as DOS
// text, and a failed write ends the reading. Throws std::bad_alloc when
// memory runs out. Returns false when a read or the echo failed.
bool read_table(input_source source, uint64_t size, table_reading& t, output* echo = nullptr);

// Reads a table held in memory.
inline bool read_table(std::string_view bytes, table_reading& t) {
  input_source source;
  source.text = bytes;
  return read_table(source, bytes.size(), t);
}

// Whether bytes held in memory, read as read_table reads them, hold a start
// marker line: told without the copy that a reading makes, since most files
// that a merge or a check looks at are no tables.
bool holds_start_marker(std::string_view bytes);

// The preamble, with the start marker line, as read.
inline std::string_view preamble_of(const table_reading& t) {
  return {t.reader.data, static_cast<size_t>(t.body_begin)};
}

}  // namespace vardeln
