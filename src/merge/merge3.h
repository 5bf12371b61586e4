// A three-way merge of two sequences that both come from a third, as diff3
// merges lines: what only one side changed is taken from it, what both
// changed alike is taken once, and what both changed differently is a
// conflict. The sequences are of any units: lines, or a table's entries.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "diff/line_diff.h"

namespace vardeln {

// A run of units of one sequence: from up to to.
struct unit_run {
  size_t from = 0, to = 0;
  size_t size() const { return to - from; }
};

// The three sequences that a merge's parts are runs of, and how each side
// is diffed from the base.
struct merge_inputs {
  const line_list &base, &ours, &theirs;
  diff_algorithm algorithm = diff_algorithm::myers;
};

// A stretch of the result: units that neither side changed, a side's
// change taken, or, in a conflict, each side's units and the base's. It
// holds no units, only where they lie: a merge of a million lines takes a
// record of a few words a part.
enum class part_kind {
  kept,      // units that neither side changed, as ours has them
  ours,      // ours' change taken, or one that both sides made alike
  theirs,    // theirs' change taken
  conflict,  // each side's units, and the base's
};

struct merge_part {
  part_kind kind = part_kind::kept;
  // Where the part lies in ours and in theirs; a conflict's base too. A
  // part that takes theirs' change lies in ours where ours kept the base.
  unit_run ours, base, theirs;
  bool conflict() const { return kind == part_kind::conflict; }
  bool changed() const { return kind == part_kind::ours || kind == part_kind::theirs; }
};

// A clean part's units, as merged.
inline const line_list& merged_units(const merge_part& p, const merge_inputs& in) {
  return p.kind == part_kind::theirs ? in.theirs : in.ours;
}
inline unit_run merged_run(const merge_part& p) {
  return p.kind == part_kind::theirs ? p.theirs : p.ours;
}

// Merges ours and theirs, both changed from base. Adjacent stretches that
// neither side changed come as one part.
std::vector<merge_part> merge3(const merge_inputs& in);

// Where parts made anew go, one at a time, so that a merge of a million
// lines holds no second list of them.
using part_sink = std::function<void(const merge_part&)>;

// Which unchanged units between two conflicts are taken into one: three or
// fewer, as git's own merge takes them; or, as git merge-file, also any
// number of units without a letter or digit.
enum class conflict_joining { short_runs, short_or_bare_runs };

// Narrows each conflict to where its sides differ, as git's merge does
// unless it shows the base: the units at the start, the end and in the
// middle that both sides hold alike are taken out of it. Then conflicts
// that only such unchanged units part become one, which is simpler to read.
void narrow_conflicts(const std::vector<merge_part>& parts, const merge_inputs& in,
                      conflict_joining joining, const part_sink& sink);

// Takes out of each conflict the units that both sides begin and end with
// alike, as git's zdiff3 does; the base stays whole.
void trim_conflicts(const std::vector<merge_part>& parts, const merge_inputs& in,
                    const part_sink& sink);

}  // namespace vardeln
