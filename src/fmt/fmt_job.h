// One file's run of vardeln-fmt, and the form of every message about it:
// "vardeln-fmt: NAME: what", its label quoted where it needs that.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fmt/report.h"
#include "system/output.h"

namespace vardeln {

// One file's run: its name as given, which opens it, and its label, which
// messages and diffs call it by ("-" is named for standard input).
struct job {
  const std::string& name;
  std::string label;
  output& err;
  // Where a run keeps what kept it from a file, for the reports; none for
  // a run that writes no report.
  std::vector<report_failure>* failures = nullptr;
};

job job_for(const std::string& name, const std::string& label, output& err);

// The label as a message line shows it, quoted where it needs that.
std::string shown(const job& j);

// Says the reason on err; returns the status.
int say(const job& j, std::string_view reason, int status);

// Says what, and the system's words for e; returns 2.
int say_errno(const job& j, const char* what, int e);

// What is said of a table that changed while it was being sorted.
constexpr const char* CHANGED = "changed while it was being sorted; left as it is";

}  // namespace vardeln
