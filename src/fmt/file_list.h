// The files that vardeln-fmt's operands name: the tables under a directory,
// and, on Windows, where cmd leaves wildcards to the program, the files that
// a wildcard matches.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fmt/ignore_rules.h"
#include "system/file_ops.h"

namespace vardeln {

// A directory that a walk could not read, and why.
struct walk_error {
  std::string path, reason;
};

// Whether the system's file names are the same in either letter case, as
// Windows's are.
#ifdef _WIN32
constexpr bool NAMES_FOLD_CASE = true;
#else
constexpr bool NAMES_FOLD_CASE = false;
#endif

// The ignore files of one directory, or the excludes a work tree starts
// with: git's (.gitignore, info/exclude, core.excludesFile) and
// vardeln-fmt's own (.vardelnignore), with the group of the directory
// above, so that a path is held only to the rules of its own directories.
struct ignore_group {
  ignore_rules git, own;
  long parent = -1;
};

// What a walk leaves out. The command line's rules (--exclude and
// --exclude-from) decide wherever one of their patterns matches; then the
// .vardelnignore files of the path's directories, the deeper the stronger;
// then, for a file that git does not track, git's: each directory's
// .gitignore, the deeper the stronger, then the clone's info/exclude and
// the user's core.excludesFile, as git ranks them. A file git tracks is
// never left out by git's rules, and neither is a directory that holds one.
// A nested work tree or submodule is walked by its own rules alone.
struct walk_rules {
  const ignore_rules* command = nullptr;
  std::vector<ignore_group> groups;
  long group = -1;                   // of the directory the walk starts in
  bool read_ignore_files = false;    // not with --no-ignore
  bool in_git = false;               // git's rules count
  bool fold_case = NAMES_FOLD_CASE;  // git's core.ignoreCase, or the system's way
  // The files git tracks in the work tree, and the directories that hold
  // them, as whole paths: asked of git the first time its rules leave
  // something out, which most walks never need.
  struct tracked_files {
    std::string top;
    bool asked = false;
    std::unordered_set<std::string> files, dirs;
  };
  std::shared_ptr<tracked_files> tracked = std::make_shared<tracked_files>();
};

// What git tracks in the work tree of the rules, asked of git once.
const walk_rules::tracked_files& tracked_by_git(const walk_rules& rules);

// The index of the work tree of the rules, whose files git tracks.
std::string git_index_path(const walk_rules& rules);

// Whether the rules leave out the file or directory at path, a whole path
// as ignore_rules.h has it, whose directories above are not left out.
bool walk_leaves_out(const walk_rules& rules, std::string_view path, bool is_directory);

// The rules a walk of the directory at dir_whole starts with: unless
// no_ignore, those of the git work tree that holds it (its excludes, the
// files it tracks) and the ignore files of the directories from the work
// tree's top down to dir's parent; outside a work tree, none.
walk_rules rules_for_walk(tree_files& files, const std::string& dir_whole,
                          const ignore_rules& command, bool no_ignore);

// Whether a file named on the command line is left out: by the command
// line's rules, or by the .vardelnignore files from its work tree's top (or,
// outside one, its own directory) down to its directory, as a walk would
// leave it out; git's rules leave out no file that is named. whole is its
// path as the rules take it. Each directory's rules are read once, into
// known, for the files named after.
using named_file_rules = std::unordered_map<std::string, ignore_rules>;
bool named_file_left_out(tree_files& files, const std::string& whole, const ignore_rules& command,
                         named_file_rules* known);

// A directory's path and a name in it, as the system joins them.
std::string joined(const std::string& dir, const std::string& name);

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
