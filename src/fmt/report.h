// The findings of a run in the forms that CI systems and other programs
// read: GitHub's workflow commands, one JSON object a line, one SARIF 2.1.0
// log for the run, GitLab's code quality report (Code Climate's JSON) or a
// JUnit XML report. Text, the compilers' form, is written where the
// findings are found (fmt.cc).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "system/output.h"

namespace vardeln {

enum class report_format { text, github, json, sarif, gitlab, junit };

// Whether the format's report is written whole at the end of the run, its
// entries kept until then.
inline bool written_whole(report_format f) {
  return f == report_format::sarif || f == report_format::gitlab || f == report_format::junit;
}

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

// GitLab's code quality report of a run: an issue for each entry, and for
// each failure, a critical one, its path without a leading "./". Each has a fingerprint that stays
// as long as the finding does, its lines moved or not: a hash of its file, code and message, and of
// how many such came before it.
void put_gitlab(output& out, const std::vector<report_entry>& entries,
                const std::vector<report_failure>& failures);

// The JUnit report of a run: one testsuite, one testcase for each file, in
// the order that the run read them (then any other file that an entry or a
// failure names), a failure for each entry and an error for each failure.
void put_junit(output& out, const std::vector<std::string>& read,
               const std::vector<report_entry>& entries,
               const std::vector<report_failure>& failures);

// The byte columns of a line of text (from 1) as characters (from 1).
size_t char_column(std::string_view text, size_t line, size_t byte_column);

}  // namespace vardeln
