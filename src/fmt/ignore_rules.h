// What --exclude and --exclude-from leave out: each pattern means what the
// same line means in a .gitignore file, one in the current directory for
// --exclude and one in FILE's directory for --exclude-from. A pattern with a
// slash before its end is anchored to its directory, one without matches a
// name at any depth; a trailing slash matches directories alone; '*' and
// '?' match within a part, "**" across parts; '!' takes back what an
// earlier pattern left out, but never under a directory left out; the last
// pattern that matches decides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardeln {

// Paths here are whole, without a leading separator, their parts joined by
// '/': "home/u/tables/t.tbl", or "C:/tables/t.tbl" on Windows.
struct ignore_pattern {
  std::string base;  // its directory, a whole path as above
  std::string glob;  // without its '!', its leading and its trailing slash
  bool negated = false;
  bool directory_only = false;
  bool anchored = false;
};

struct ignore_rules {
  std::vector<ignore_pattern> patterns;
  bool fold_case = false;  // letters match either case, as git has it on Windows
};

// Adds the pattern of a line of a .gitignore file in base, if it holds one:
// a blank line or one that begins with '#' holds none; blanks at its end are
// dropped unless escaped, and so is a CR.
void add_ignore_line(ignore_rules& rules, std::string_view line, const std::string& base);

// A path as the rules take it: whole, from the current directory cwd where
// it is relative, without "." or "..", which are taken as they read.
std::string whole_path(std::string_view path, std::string_view cwd);

// Of the last pattern that matches the path (as whole_path gives it): 1
// where it leaves it out, -1 where it takes it back; 0 where none matches.
int last_match(const ignore_rules& rules, std::string_view path, bool is_directory);

// Whether the rules leave out the file or directory at path (as whole_path
// gives it): a directory above it is left out, or the last pattern that
// matches it is not a negated one.
bool ignored(const ignore_rules& rules, std::string_view path, bool is_directory);

// Whether a glob matches the whole of a path as gitignore's patterns do:
// '*', '?' and a bracket expression never match a '/', "**/" matches any
// number of directories, a trailing "/**" everything below, and '\' takes
// the next character as it is.
bool matches_glob(std::string_view glob, std::string_view path, bool fold_case);

}  // namespace vardeln
