// The files that vardeln-fmt's operands name: the tables under a directory,
// and, on Windows, where cmd leaves wildcards to the program, the files that
// a wildcard matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_ops.h"

namespace vardeln {

// A directory that a walk could not read, and why.
struct walk_error {
  std::string path, reason;
};

// Whether one of the globs leaves out the file or directory at path: a glob
// matches the whole path, part for part, or any one part of it, as
// gitignore's patterns without a slash match any part of a path.
bool excluded(const std::vector<std::string>& globs, std::string_view path);

// Adds every *.tbl file under dir, .TBL or any other case too, in byte order of its path, leaving out
// directories whose names begin with '.', files and directories that the
// globs leave out by their path below dir, and following no link to a
// directory. A directory that cannot be read, or that vanishes on the way,
// is added to errors, and the walk goes on with the rest.
void tables_under(file_ops& files, const std::string& dir, const std::vector<std::string>& excludes,
                  std::vector<std::string>* names, std::vector<walk_error>* errors);

// Whether a file name matches a pattern of '*' (any bytes) and '?' (any one
// byte); letters match either case where fold_case is set, as on Windows.
bool matches_wildcard(std::string_view pattern, std::string_view name, bool fold_case);

// Whether an operand holds a wildcard.
inline bool has_wildcard(std::string_view operand) {
  return operand.find_first_of("*?") != std::string_view::npos;
}

// Adds the paths that the operand matches, a wildcard in any of its parts,
// in byte order; false when none does.
bool expand_wildcard(file_ops& files, const std::string& operand, std::vector<std::string>* names);

}  // namespace vardeln
