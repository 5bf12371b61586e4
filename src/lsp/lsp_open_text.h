// An open document's bytes as the server keeps them from change to change,
// with their lines as the client counts them and the check of the bytes.
// Most keystrokes change a line or two of one part of a table and leave its
// shape as it was; for them the check is brought up to date alone
// (check_again in table_check.h). Any other change has the whole text
// checked again, when its check is next asked for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check/table_check.h"
#include "lsp/lsp_positions.h"

namespace vardeln {

struct open_text {
  gap_text bytes;        // its gap at a line's start
  document_lines lines;  // of bytes
  // The lines as the check numbers them, broken by LF alone, where a CR
  // alone makes them differ from the client's lines; else empty.
  std::vector<size_t> newline_starts;
  check_result check;  // of bytes, where checked is set
  // The CRs that clients count otherwise (ambiguous_cr), kept up to date by
  // each change, so that a keystroke need not look for them all.
  size_t ambiguous_crs = 0;
  bool checked = false;
  // Whether a change inside the body may be checked alone: the bytes are a
  // table in which every CR stands before a LF, with no Ctrl-Z and no
  // conflict marker.
  bool shape_known = false;
};

void set_text(open_text& t, std::string bytes);

// Replaces the bytes from..to with `with`.
void change_text(open_text& t, size_t from, size_t to, std::string_view with);

// The bytes in one run.
std::string_view whole_text(open_text& t);

// The check of the bytes, made where a change left it out of date.
const check_result& check_of(open_text& t);

// Where the check's line (from 1) begins, as the check numbers lines.
size_t check_line_start(const open_text& t, size_t line);

}  // namespace vardeln
