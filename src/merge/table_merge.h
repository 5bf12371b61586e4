// A merge of three versions of a table, for git's merge driver: the
// preamble line by line, the body entry by entry, each key's entries merged
// on their own, so that edits of different keys never conflict.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "diff/line_diff.h"
#include "merge/merge3.h"

namespace vardeln {

// How conflicts are marked: git's markers of marker_size characters with
// the three sides' labels, and with diff3, the base's lines between ours
// and theirs; zealous with it is git's zdiff3, where what both sides begin
// and end with alike is taken out of the conflict. Each side is diffed from
// the base by the algorithm given, and conflicts are joined as joining
// says: as git merge-file does, unless told to merge as git's own merge.
struct merge_style {
  size_t marker_size = 7;
  diff_algorithm algorithm = diff_algorithm::myers;
  conflict_joining joining = conflict_joining::short_or_bare_runs;
  bool diff3 = false;
  bool zealous = false;
  std::string ours = "ours", base = "base", theirs = "theirs";
};

// Why a merge was made line by line rather than by key.
enum class line_merge_reason {
  none,        // it was merged by key
  no_table,    // a version is no table
  unsortable,  // a version holds what sorting would drop, markers, or too many lines
  failed,      // the merge by key failed, as failure says
  // both sides changed an entry, each otherwise, beyond what the merge of
  // its key shows, as why says
  entry_conflict,
};

struct merge_result {
  std::string text;      // the merged table
  size_t conflicts = 0;  // the stretches marked as conflicts in it
  line_merge_reason by_lines = line_merge_reason::none;
  std::string why;         // of a merge by lines: which version sent it there, and for what
  size_t elements = 0;     // the element lines of a clean merge, where it is a table
  bool binary = false;     // a version is binary, as git tells: nothing was merged
  size_t marker_size = 0;  // how long the markers written are
  // Of a clean merge by lines: what is wrong with its count line, where
  // one side's was wrong already and so it could not be mended.
  std::string miscount;
};

// The three versions in order: the common base, ours and theirs.
enum { BASE, OURS, THEIRS };

// Merges ours and theirs, both changed from base. An empty base is a table
// that both added. A binary version is not merged at all. Where a version is no table, holds what
// sorting would drop, conflict markers or more element lines than a table may hold, or the merge by
// key fails, the files are merged as plain lines instead, so that nothing is lost. A merge by key
// of more element lines than a table may hold is written sorted all the same, with its count and
// end marker. Where a key's entries merge cleanly, the result is proved to keep what both sides
// kept, each side's additions once and each side's deletions, or the key's entries are marked as a
// conflict.
// base_done, where given, is called where the base is no longer read
// (before a clean merge by lines is checked), so that a caller may free it.
merge_result merge_tables(const std::string_view (&versions)[3], const merge_style& style,
                          const std::function<void()>& base_done = nullptr);

// Merges the versions as plain lines, as git merge-file does.
merge_result merge_lines(const std::string_view (&versions)[3], const merge_style& style,
                         const std::function<void()>& base_done = nullptr);

}  // namespace vardeln
