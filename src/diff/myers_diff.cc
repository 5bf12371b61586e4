// Myers' search for a shortest diff, in linear space, with git's tuning.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "changed_lines.h"

namespace vardeln {

namespace {

// The search's tuning, as git's diff has it, so that where several
// shortest diffs exist the same one is found, and a merge is the one that
// git would make.
constexpr long SNAKE_LENGTH = 20;     // a run of equal lines worth taking at once
constexpr long HEURISTIC_COST = 256;  // steps before a long run is taken
constexpr long MIN_COST_LIMIT = 256;  // steps before the search settles
constexpr long HEURISTIC_FACTOR = 4;
constexpr long MAX_EQUAL_LIMIT = 1024;  // lines this frequent may be left out
constexpr long SCAN_WINDOW = 100;
constexpr long KEEP_RUN = 4;

// A power of two near the square root of n.
long rough_sqrt(long n) {
  long i = 1;
  for (; n > 0; n >>= 2) i <<= 1;
  return i;
}

// The lines that the search sees, as numbers, equal lines equal numbers;
// and the furthest point on each diagonal from each end.
struct search {
  std::vector<uint32_t> a, b;
  std::vector<long> fwd_store, bwd_store;
  long* fwd = nullptr;  // indexed by diagonal, x - y
  long* bwd = nullptr;
  long cost_limit = 0;
  std::vector<char> kept_a, kept_b;
};

struct box {
  long a0, a1, b0, b1;
  bool need_min;  // whether this box must get a shortest diff
};

struct split {
  long x, y;
  bool min_lo, min_hi;  // whether each half must get a shortest diff
};

// Past the limit of steps, where the search has found a long enough run of
// equal lines in the middle of the box, it splits there. Returns whether it
// did.
bool split_at_a_run(const search& s, const box& bx, long f_lo, long f_hi, long b_lo, long b_hi,
                    long cost, split* out) {
  const uint32_t *a = s.a.data(), *b = s.b.data();
  long f_mid = bx.a0 - bx.b0, b_mid = bx.a1 - bx.b1, best = 0;
  for (long d = f_hi; d >= f_lo; d -= 2) {
    long x = s.fwd[d], y = x - d;
    long v = (x - bx.a0) + (y - bx.b0) - (d > f_mid ? d - f_mid : f_mid - d);
    if (v > HEURISTIC_FACTOR * cost && v > best && bx.a0 + SNAKE_LENGTH <= x && x < bx.a1 &&
        bx.b0 + SNAKE_LENGTH <= y && y < bx.b1) {
      for (long k = 1; a[x - k] == b[y - k]; k++)
        if (k == SNAKE_LENGTH) {
          best = v;
          *out = {x, y, true, false};
          break;
        }
    }
  }
  if (best > 0) return true;
  for (long d = b_hi; d >= b_lo; d -= 2) {
    long x = s.bwd[d], y = x - d;
    long v = (bx.a1 - x) + (bx.b1 - y) - (d > b_mid ? d - b_mid : b_mid - d);
    if (v > HEURISTIC_FACTOR * cost && v > best && bx.a0 < x && x <= bx.a1 - SNAKE_LENGTH &&
        bx.b0 < y && y <= bx.b1 - SNAKE_LENGTH) {
      for (long k = 0; a[x + k] == b[y + k]; k++)
        if (k == SNAKE_LENGTH - 1) {
          best = v;
          *out = {x, y, false, true};
          break;
        }
    }
  }
  return best > 0;
}

// Past the limit of steps, the furthest point that either end reached.
split furthest_point(const search& s, const box& bx, long f_lo, long f_hi, long b_lo, long b_hi) {
  long f_best = -1, f_x = -1;
  for (long d = f_hi; d >= f_lo; d -= 2) {
    long x = std::min(s.fwd[d], bx.a1), y = x - d;
    if (bx.b1 < y) x = bx.b1 + d, y = bx.b1;
    if (f_best < x + y) f_best = x + y, f_x = x;
  }
  long b_best = LONG_MAX, b_x = LONG_MAX;
  for (long d = b_hi; d >= b_lo; d -= 2) {
    long x = std::max(bx.a0, s.bwd[d]), y = x - d;
    if (y < bx.b0) x = bx.b0 + d, y = bx.b0;
    if (x + y < b_best) b_best = x + y, b_x = x;
  }
  if ((bx.a1 + bx.b1) - b_best < f_best - (bx.a0 + bx.b0)) return {f_x, f_best - f_x, true, false};
  return {b_x, b_best - b_x, false, true};
}

// Where a box that holds a change on both sides splits: Myers' search from
// both ends at once, which meets in the middle of a shortest diff, in
// linear space. Where no shortest diff is needed and the search grows long,
// it settles for a longer diff, which is still a right one. The two ends
// meet on the forward step where the box's diagonals differ by an odd
// number, on the backward one where they do not: each is compiled apart,
// so that the step where they cannot meet does not look.
template <bool odd>
split split_point(search& s, const box& bx) {
  const uint32_t *a = s.a.data(), *b = s.b.data();
  long* f = s.fwd;
  long* r = s.bwd;
  long d_min = bx.a0 - bx.b1, d_max = bx.a1 - bx.b0;
  long f_mid = bx.a0 - bx.b0, b_mid = bx.a1 - bx.b1;
  long f_lo = f_mid, f_hi = f_mid, b_lo = b_mid, b_hi = b_mid;
  f[f_mid] = bx.a0;
  r[b_mid] = bx.a1;
  for (long cost = 1;; cost++) {
    bool got_run = false;
    // The diagonals reached grow by one each way, or, at the edge of the
    // box, shrink, so that every other one is searched.
    if (f_lo > d_min) {
      f[--f_lo - 1] = -1;
    } else {
      ++f_lo;
    }
    if (f_hi < d_max) {
      f[++f_hi + 1] = -1;
    } else {
      --f_hi;
    }
    for (long d = f_hi; d >= f_lo; d -= 2) {
      long x = f[d - 1] >= f[d + 1] ? f[d - 1] + 1 : f[d + 1];
      long from = x, y = x - d;
      while (x < bx.a1 && y < bx.b1 && a[x] == b[y]) x++, y++;
      if (x - from > SNAKE_LENGTH) got_run = true;
      f[d] = x;
      if (odd && b_lo <= d && d <= b_hi && r[d] <= x) return {x, y, true, true};
    }
    if (b_lo > d_min) {
      r[--b_lo - 1] = LONG_MAX;
    } else {
      ++b_lo;
    }
    if (b_hi < d_max) {
      r[++b_hi + 1] = LONG_MAX;
    } else {
      --b_hi;
    }
    for (long d = b_hi; d >= b_lo; d -= 2) {
      long x = r[d - 1] < r[d + 1] ? r[d - 1] : r[d + 1] - 1;
      long from = x, y = x - d;
      while (x > bx.a0 && y > bx.b0 && a[x - 1] == b[y - 1]) x--, y--;
      if (from - x > SNAKE_LENGTH) got_run = true;
      r[d] = x;
      if (!odd && f_lo <= d && d <= f_hi && x <= f[d]) return {x, y, true, true};
    }
    if (bx.need_min) continue;
    split at;
    if (got_run && cost > HEURISTIC_COST &&
        split_at_a_run(s, bx, f_lo, f_hi, b_lo, b_hi, cost, &at))
      return at;
    if (cost >= s.cost_limit) return furthest_point(s, bx, f_lo, f_hi, b_lo, b_hi);
  }
}

// Marks what the lines a[a0, a1) and b[b0, b1) have in common.
void mark_common(search& s, box whole) {
  std::vector<box> boxes{whole};
  while (!boxes.empty()) {
    box bx = boxes.back();
    boxes.pop_back();
    while (bx.a0 < bx.a1 && bx.b0 < bx.b1 && s.a[bx.a0] == s.b[bx.b0])
      s.kept_a[bx.a0++] = s.kept_b[bx.b0++] = 1;
    while (bx.a0 < bx.a1 && bx.b0 < bx.b1 && s.a[bx.a1 - 1] == s.b[bx.b1 - 1])
      s.kept_a[--bx.a1] = s.kept_b[--bx.b1] = 1;
    if (bx.a0 == bx.a1 || bx.b0 == bx.b1) continue;
    split at = ((bx.a0 - bx.b0) - (bx.a1 - bx.b1)) & 1 ? split_point<true>(s, bx)
                                                       : split_point<false>(s, bx);
    boxes.push_back({bx.a0, at.x, bx.b0, at.y, at.min_lo});
    boxes.push_back({at.x, bx.a1, at.y, bx.b1, at.min_hi});
  }
}

// Whether a line that the other side holds many times, and that stands
// among lines that the other side does not hold, is better left out of the
// search: kind is 0 for a line the other side lacks, 1 for one it holds,
// 2 for one it holds many times.
bool leave_out_frequent(const std::vector<char>& kind, long i, long first, long last) {
  first = std::max(first, i - SCAN_WINDOW);
  last = std::min(last, i + SCAN_WINDOW);
  long lacking_before = 0, frequent_before = 1;
  for (long r = 1; i - r >= first; r++) {
    if (kind[i - r] == 0) {
      lacking_before++;
    } else if (kind[i - r] == 2) {
      frequent_before++;
    } else {
      break;
    }
  }
  if (lacking_before == 0) return false;
  long lacking_after = 0, frequent_after = 1;
  for (long r = 1; i + r <= last; r++) {
    if (kind[i + r] == 0) {
      lacking_after++;
    } else if (kind[i + r] == 2) {
      frequent_after++;
    } else {
      break;
    }
  }
  if (lacking_after == 0) return false;
  long frequent = frequent_before + frequent_after, lacking = lacking_before + lacking_after;
  return frequent * KEEP_RUN < frequent + lacking;
}

// The lines of one side in [first, last] that the search sees, by their
// numbers, with where each stands; the others are changed. other_count[id]
// is how often the other side holds the line.
void searched_lines(const uint32_t* ids, long size, long first, long last,
                    const std::vector<long>& other_count, std::vector<uint32_t>* seen,
                    std::vector<long>* at, char* changed) {
  long limit = std::min(rough_sqrt(size), MAX_EQUAL_LIMIT);
  std::vector<char> kind(static_cast<size_t>(size), 0);
  for (long i = first; i <= last; i++) {
    long n = other_count[ids[i]];
    kind[static_cast<size_t>(i)] = static_cast<char>(n == 0 ? 0 : n >= limit ? 2 : 1);
  }
  for (long i = first; i <= last; i++) {
    char k = kind[static_cast<size_t>(i)];
    if (k == 1 || (k == 2 && !leave_out_frequent(kind, i, first, last))) {
      seen->push_back(ids[i]);
      at->push_back(i);
    } else {
      changed[i] = 1;
    }
  }
}

}  // namespace

void mark_myers(numbered_sides& ns, line_stretch at) {
  long n = at.a1 - at.a0, m = at.b1 - at.b0;
  const uint32_t *id_a = ns.a.data() + at.a0, *id_b = ns.b.data() + at.b0;
  char *changed_a = ns.changed_a.data() + at.a0, *changed_b = ns.changed_b.data() + at.b0;
  for (long i = 0; i < n; i++) ns.count_a[id_a[i]]++;
  for (long j = 0; j < m; j++) ns.count_b[id_b[j]]++;
  // The lines that both begin and end with are kept; between them, a line
  // that the other side lacks is changed, and the search need not see it:
  // most changed lines are such lines.
  long head = 0, tail = 0;
  while (head < std::min(n, m) && id_a[head] == id_b[head]) head++;
  while (tail < std::min(n, m) - head && id_a[n - 1 - tail] == id_b[m - 1 - tail]) tail++;
  search s;
  std::vector<long> at_a, at_b;  // where each searched line stands
  searched_lines(id_a, n, head, n - 1 - tail, ns.count_b, &s.a, &at_a, changed_a);
  searched_lines(id_b, m, head, m - 1 - tail, ns.count_a, &s.b, &at_b, changed_b);
  for (long i = 0; i < n; i++) ns.count_a[id_a[i]] = 0;
  for (long j = 0; j < m; j++) ns.count_b[id_b[j]] = 0;
  long sn = static_cast<long>(s.a.size()), sm = static_cast<long>(s.b.size());
  long diagonals = sn + sm + 3;
  s.fwd_store.assign(static_cast<size_t>(diagonals), -1);
  s.bwd_store.assign(static_cast<size_t>(diagonals), -1);
  s.fwd = s.fwd_store.data() + sm + 1;
  s.bwd = s.bwd_store.data() + sm + 1;
  s.cost_limit = std::max(rough_sqrt(diagonals), MIN_COST_LIMIT);
  s.kept_a.assign(s.a.size(), 0);
  s.kept_b.assign(s.b.size(), 0);
  mark_common(s, {0, sn, 0, sm, false});
  for (size_t i = 0; i < at_a.size(); i++)
    if (!s.kept_a[i]) changed_a[at_a[i]] = 1;
  for (size_t j = 0; j < at_b.size(); j++)
    if (!s.kept_b[j]) changed_b[at_b[j]] = 1;
}

}  // namespace vardeln
