// The lines that two texts have in common, as diff finds them: a longest
// common subsequence, with each run of changed lines moved as far down as it
// can go, or up to meet a change on the other side, as git places them.
#pragma once

#include <string_view>
#include <vector>

namespace vardeln {

using line_list = std::vector<std::string_view>;

// The lines of a text, each with its newline; the last may lack one.
line_list lines_of(std::string_view text);

// For each line of a, the index of the line of b that it is kept as, or -1
// where b dropped or changed it. The kept lines rise strictly in both.
std::vector<long> kept_lines(const line_list& a, const line_list& b);

}  // namespace vardeln
