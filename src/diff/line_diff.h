// The lines that two texts have in common, as git's diff finds them, by
// either of its algorithms; each run of changed lines is then moved as far
// down as it can go, or up to meet a change on the other side, as git
// places them.
#pragma once

#include <string_view>
#include <vector>

namespace vardeln {

using line_list = std::vector<std::string_view>;

// The lines of a text, each with its newline; the last may lack one.
line_list lines_of(std::string_view text);

// Myers' shortest diff is git merge-file's and git diff's; the histogram
// diff, which keeps runs of rare lines first, is what git's own merge uses.
enum class diff_algorithm { myers, histogram };

// For each line of a, the index of the line of b that it is kept as, or -1
// where b dropped or changed it. The kept lines rise strictly in both.
std::vector<long> kept_lines(const line_list& a, const line_list& b,
                             diff_algorithm algorithm = diff_algorithm::myers);

}  // namespace vardeln
