// The histogram diff, as git's xdiff has it: in each stretch, the longest
// run of equal lines whose rarest line is held least often by the first
// side is kept, and the stretches before and after it are diffed the same
// way. Where every line both sides share is held more often than a chain
// may be long, the stretch goes to Myers' search instead.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "changed_lines.h"

namespace vardeln {

namespace {

// How often a line may be held and still be a run's rarest: git's chain
// length.
constexpr long MAX_CHAIN_LENGTH = 64;

// Where each line of the first side's stretch is held in it: the first
// line of each number, the line after each that holds the same, and how
// many hold it. count is that of numbered_sides, zero outside a stretch.
struct occurrences {
  std::vector<long> first;  // by number
  std::vector<long> next;   // by line of a; -1 after the last
};

// The run found so far: lines a0 to a1 of a and b0 to b1 of b, both ends
// in it, as git keeps them.
struct common_run {
  long a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  bool found = false;
};

struct run_search {
  numbered_sides& s;
  occurrences& at;
  line_stretch in;
  common_run best;
  long rarest = MAX_CHAIN_LENGTH + 1;  // the best run's rarest line's count
  bool has_common = false;
};

void index_first_side(numbered_sides& s, occurrences& at, line_stretch in) {
  for (long i = in.a1 - 1; i >= in.a0; i--) {
    uint32_t id = s.a[static_cast<size_t>(i)];
    at.next[static_cast<size_t>(i)] = s.count_a[id] == 0 ? -1 : at.first[id];
    at.first[id] = i;
    s.count_a[id]++;
  }
}

// Tries the runs through line b of the second side, each place the first
// side holds it; returns the next line of the second side to try.
long try_runs(run_search& r, long b) {
  const std::vector<uint32_t>&a_ids = r.s.a, &b_ids = r.s.b;
  std::vector<long>& count = r.s.count_a;
  long b_next = b + 1;
  uint32_t id = b_ids[static_cast<size_t>(b)];
  if (count[id] == 0) return b_next;
  r.has_common = true;
  if (count[id] > r.rarest) return b_next;
  for (long as = r.at.first[id];;) {
    long np = r.at.next[static_cast<size_t>(as)], bs = b, ae = as, be = b, rc = count[id];
    while (r.in.a0 < as && r.in.b0 < bs &&
           a_ids[static_cast<size_t>(as - 1)] == b_ids[static_cast<size_t>(bs - 1)]) {
      as--, bs--;
      if (1 < rc) rc = std::min(rc, count[a_ids[static_cast<size_t>(as)]]);
    }
    while (ae < r.in.a1 - 1 && be < r.in.b1 - 1 &&
           a_ids[static_cast<size_t>(ae + 1)] == b_ids[static_cast<size_t>(be + 1)]) {
      ae++, be++;
      if (1 < rc) rc = std::min(rc, count[a_ids[static_cast<size_t>(ae)]]);
    }
    if (b_next <= be) b_next = be + 1;
    if (r.best.a1 - r.best.a0 < ae - as || rc < r.rarest) {
      r.best = {as, ae, bs, be, true};
      r.rarest = rc;
    }
    // The next place of the line past this run.
    while (np != -1 && np <= ae) np = r.at.next[static_cast<size_t>(np)];
    if (np == -1) return b_next;
    as = np;
  }
}

void mark_all(std::vector<char>& changed, long from, long to) {
  std::fill(changed.begin() + from, changed.begin() + to, 1);
}

}  // namespace

void mark_histogram(numbered_sides& s, line_stretch whole) {
  occurrences at;
  at.first.assign(s.numbers, -1);
  at.next.assign(s.a.size(), -1);
  // The stretches left to diff, taken in any order: each is diffed on its
  // own. A stack rather than recursion, which a long file would take deep.
  std::vector<line_stretch> left{whole};
  while (!left.empty()) {
    line_stretch in = left.back();
    left.pop_back();
    if (in.a0 == in.a1 || in.b0 == in.b1) {
      mark_all(s.changed_a, in.a0, in.a1);
      mark_all(s.changed_b, in.b0, in.b1);
      continue;
    }
    index_first_side(s, at, in);
    run_search r{s, at, in, {}};
    for (long b = in.b0; b < in.b1;) b = try_runs(r, b);
    for (long i = in.a0; i < in.a1; i++) s.count_a[s.a[static_cast<size_t>(i)]] = 0;
    if (r.has_common && r.rarest > MAX_CHAIN_LENGTH) {
      mark_myers(s, in);
    } else if (!r.best.found) {
      mark_all(s.changed_a, in.a0, in.a1);
      mark_all(s.changed_b, in.b0, in.b1);
    } else {
      left.push_back({in.a0, r.best.a0, in.b0, r.best.b0});
      left.push_back({r.best.a1 + 1, in.a1, r.best.b1 + 1, in.b1});
    }
  }
}

}  // namespace vardeln
