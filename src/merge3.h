// A three-way merge of two sequences that both come from a third, as diff3
// merges lines: what only one side changed is taken from it, what both
// changed alike is taken once, and what both changed differently is a
// conflict. The sequences are of any units: lines, or a table's entries.
#pragma once

#include <string_view>
#include <vector>

namespace vardeln {

// A stretch of the result: merged units, or, in a conflict, each side's.
struct merge_part {
  bool conflict = false;
  std::vector<std::string_view> merged;
  std::vector<std::string_view> ours, base, theirs;
};

// Merges ours and theirs, both changed from base. Adjacent clean stretches
// come as one part.
std::vector<merge_part> merge3(const std::vector<std::string_view>& base,
                               const std::vector<std::string_view>& ours,
                               const std::vector<std::string_view>& theirs);

}  // namespace vardeln
