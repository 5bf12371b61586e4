// What a diff search marks: the changed lines of each side, the lines
// numbered so that equal lines have equal numbers. Private to the diff.
#pragma once

#include <cstdint>
#include <vector>

namespace vardeln {

struct numbered_sides {
  std::vector<uint32_t> a, b;  // each line's number
  size_t numbers = 0;          // how many different lines both hold
  std::vector<char> changed_a, changed_b;
  // Room that the searches reuse from one stretch to the next, by number;
  // all zero between stretches.
  std::vector<long> count_a, count_b;
};

// A stretch of both sides: lines a0 up to a1 of a, b0 up to b1 of b.
struct line_stretch {
  long a0, a1, b0, b1;
};

// Marks the lines of the stretch that Myers' search finds changed, as if
// the stretch's lines were two whole files, as git merge-file diffs.
void mark_myers(numbered_sides& s, line_stretch at);

// Marks the lines of the stretch that the histogram diff finds changed, as
// git's own merge diffs: runs of lines that each side holds rarely are
// kept first, and the diff goes on on either side of them.
void mark_histogram(numbered_sides& s, line_stretch at);

}  // namespace vardeln
