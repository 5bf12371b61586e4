// vardeln-fmt's command line: its options, checked against each other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line_diff.h"
#include "fmt/report.h"
#include "system/output.h"

namespace vardeln {

extern const std::string_view USAGE;
extern const std::string_view HELP;

enum class mode { rewrite, check, diff, list, merge, textconv, install_git, lsp };

struct options {
  mode how = mode::rewrite;
  bool force = false;
  bool findings = false;  // --check's findings, alone or beside a diff or a list
  bool quiet = false;
  report_format format = report_format::text;  // of --check's findings and --list's names
  enum class colour { automatic, always, never } colour = colour::automatic;  // of findings
  bool local = false;                      // --install-git for this clone alone
  bool attributes = false;                 // --install-git marks the tables too
  bool no_fsync = false;                   // --merge's OURS is git's temporary
  bool driver = false;                     // --merge as git's own merge
  std::vector<std::string> excludes;       // globs of the files left out
  std::vector<std::string> exclude_files;  // files of such globs
  bool no_ignore = false;                  // walks read no ignore files
  bool help = false;
  bool version = false;
  std::string name;  // of standard input, or of the merged file
  size_t marker_size = 7;
  bool diff3 = false;               // a merge's conflicts show the base too
  bool zdiff3 = false;              // with diff3: as git's zdiff3
  bool style_given = false;         // --diff3 or --zdiff3; else git's merge.conflictStyle
  std::vector<std::string> labels;  // a merge's labels: ours, base, theirs
  diff_algorithm algorithm = diff_algorithm::myers;  // of --merge and --diff
  std::vector<std::string> operands;
  // The words that were read as options (not their values, not "--"), so
  // that one that is also the name of a file can be refused.
  std::vector<std::string> option_words;
};

// Reads the command line into *opt; 0, or 2 when it makes no sense, which
// is said on err with the usage.
int parse_command_line(int argc, const char* const* argv, options* opt, output& err);

}  // namespace vardeln
