// The findings of a run in the forms that CI systems and other programs
// read: GitHub's workflow commands, one JSON object a line, or one SARIF
// 2.1.0 log for the run. Text, the compilers' form, is written where the
// findings are found (fmt.cc).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "system/output.h"

namespace vardeln {

enum class report_format { text, github, json, sarif };

// One finding of a file: where it is, from 1, its end on the same line,
// counted in bytes and in characters (code points) of the line.
struct report_entry {
  std::string file;
  size_t line = 1, column = 1, end_column = 1;
  size_t char_column = 1, char_end_column = 1;
  bool error = false;
  std::string code;  // the kind's code: "order", "not-a-table", "unsorted"...
  std::string message;
};

// What kept a run from checking a file: the file as named, and why, as
// the message on standard error says it.
struct report_failure {
  std::string file;
  std::string message;
};

// Writes one entry as a workflow command or a JSON line; a SARIF log is
// written whole, by put_sarif.
void put_report_line(output& out, report_format format, const report_entry& e);

// Writes a failure as an error command or a JSON error record, so that a
// CI that reads only the report sees the run fail.
void put_failure_line(output& out, report_format format, const report_failure& f);

// The SARIF log of a run: its tool with a rule for each code, each entry a
// result, and its invocation, successful unless a failure kept a file
// from being checked, with a notification for each.
void put_sarif(output& out, const std::vector<report_entry>& entries,
               const std::vector<report_failure>& failures, std::string_view version);

// The byte columns of a line of text (from 1) as characters (from 1).
size_t char_column(std::string_view text, size_t line, size_t byte_column);

}  // namespace vardeln
