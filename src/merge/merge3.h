// A three-way merge of two sequences that both come from a third, as diff3
// merges lines: what only one side changed is taken from it, what both
// changed alike is taken once, and what both changed differently is a
// conflict. The sequences are of any units: lines, or a table's entries.
#pragma once

#include <string_view>
#include <vector>

namespace vardeln {

// A stretch of the result: units that neither side changed, a side's
// change taken, or, in a conflict, each side's units and the base's.
struct merge_part {
  bool conflict = false;
  bool changed = false;  // of a clean part: whether it is a side's change
  std::vector<std::string_view> merged;
  std::vector<std::string_view> ours, base, theirs;
  // Where the part begins in ours and in theirs, in units.
  size_t ours_at = 0, theirs_at = 0;
};

// Merges ours and theirs, both changed from base. Adjacent stretches that
// neither side changed come as one part.
std::vector<merge_part> merge3(const std::vector<std::string_view>& base,
                               const std::vector<std::string_view>& ours,
                               const std::vector<std::string_view>& theirs);

// Narrows each conflict to where its sides differ, as git's merge does
// unless it shows the base: the units at the start, the end and in the
// middle that both sides hold alike are taken out of it. Then conflicts
// that only a few unchanged units part, or only units without a letter or
// digit, become one, which is simpler to read.
std::vector<merge_part> narrow_conflicts(const std::vector<merge_part>& parts);

// Takes out of each conflict the units that both sides begin and end with
// alike, as git's zdiff3 does; the base stays whole.
std::vector<merge_part> trim_conflicts(const std::vector<merge_part>& parts);

}  // namespace vardeln
