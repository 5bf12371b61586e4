// The files that vardeln-fmt's operands name: the tables under a directory,
// and, on Windows, where cmd leaves wildcards to the program, the files that
// a wildcard matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fmt/ignore_rules.h"
#include "system/file_ops.h"

namespace vardeln {

// A directory that a walk could not read, and why.
struct walk_error {
  std::string path, reason;
};

// What a walk leaves out. The command line's rules (--exclude and
// --exclude-from) decide wherever one of their patterns matches; elsewhere
// the ignore files' do: first those the walk starts with (the user's
// core.excludesFile, the clone's info/exclude, the ignore files of the
// directories above), then each directory's own as the walk comes to it,
// its .gitignore inside a git work tree and its .vardelnignore anywhere, the
// deeper the stronger, as git ranks them.
struct walk_rules {
  const ignore_rules* command = nullptr;
  ignore_rules files;
  bool read_ignore_files = false;  // not with --no-ignore
  bool in_git = false;             // .gitignore files count
};

// Whether the rules leave out the file or directory at path, a whole path
// as ignore_rules.h has it, whose directories above are not left out.
bool walk_leaves_out(const walk_rules& rules, std::string_view path, bool is_directory);

// The rules a walk of the directory at dir_whole starts with: unless
// no_ignore, the excludes of the git work tree that holds it and the
// ignore files of the directories from the work tree's top down to dir's
// parent; outside a work tree, none.
walk_rules rules_for_walk(tree_files& files, const std::string& dir_whole,
                          const ignore_rules& command, bool no_ignore);

// Adds every *.tbl file under dir, .TBL or any other case too, in byte
// order of its path, leaving out directories whose names begin with '.',
// files and directories that the rules leave out, and following no link to
// a directory. dir_whole is dir's path as the rules take it; dir itself is
// known not to be left out. A directory that cannot be read, or that
// vanishes on the way, is added to errors, and the walk goes on with the
// rest.
void tables_under(tree_files& files, const std::string& dir, walk_rules rules,
                  const std::string& dir_whole, std::vector<std::string>* names,
                  std::vector<walk_error>* errors);

// Whether the system's file names are the same in either letter case, as
// Windows's are.
#ifdef _WIN32
constexpr bool NAMES_FOLD_CASE = true;
#else
constexpr bool NAMES_FOLD_CASE = false;
#endif

// Whether a file name matches a pattern of '*' (any bytes) and '?' (any one
// byte); letters match either case where fold_case is set, as on Windows.
bool matches_wildcard(std::string_view pattern, std::string_view name, bool fold_case);

// Whether an operand holds a wildcard.
inline bool has_wildcard(std::string_view operand) {
  return operand.find_first_of("*?") != std::string_view::npos;
}

// Adds the paths that the operand matches, a wildcard in any of its parts,
// in byte order; false when none does.
bool expand_wildcard(tree_files& files, const std::string& operand,
                     std::vector<std::string>* names);

}  // namespace vardeln
