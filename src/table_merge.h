// A merge of three versions of a table, for git's merge driver: the
// preamble line by line, the body entry by entry, each key's entries merged
// on their own, so that edits of different keys never conflict.
#pragma once

#include <string>
#include <string_view>

namespace vardeln {

struct table_merge {
  std::string text;       // the merged table
  size_t conflicts = 0;   // the stretches marked as conflicts in it
  bool by_lines = false;  // whether it was merged as plain lines
};

// The three versions in order: the common base, ours and theirs.
enum { BASE, OURS, THEIRS };

// Merges ours and theirs, both changed from base; every version must be a
// table. Where a version holds what sorting would drop, or more element
// lines than a table may hold, the files are merged as plain lines instead,
// so that nothing is lost. Conflicts are marked as git marks them, with
// markers of marker_size characters.
table_merge merge_tables(const std::string_view (&versions)[3], size_t marker_size);

}  // namespace vardeln
