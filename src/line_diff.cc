#include "line_diff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace vardeln {

line_list lines_of(std::string_view text) {
  line_list lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

namespace {

// Lines as numbers, equal lines equal numbers, so that the search compares
// numbers; and the search's state. The search is Myers' from both ends at
// once, which finds the middle of a shortest edit in linear space.
struct search {
  std::vector<uint32_t> a, b;
  std::vector<long> fwd, bwd;  // the furthest x on each diagonal, from each end
  long centre = 0;
  long limit = 0;  // steps from each end before the search settles
  std::vector<char> kept_a, kept_b;
};

struct box {
  long a0, a1, b0, b1;
};

struct point {
  long x, y;
};

// Where a box that holds a change on both sides splits: a point on a
// shortest path through it, relative to the box, never a corner. Past
// s.limit steps it takes the furthest point that either end has reached:
// the result is then a longer edit than need be, but still a right one.
point split_point(search& s, const box& bx) {
  const uint32_t* a = s.a.data() + bx.a0;
  const uint32_t* b = s.b.data() + bx.b0;
  long n = bx.a1 - bx.a0, m = bx.b1 - bx.b0, delta = n - m;
  bool odd = (delta & 1) != 0;
  long* f = s.fwd.data() + s.centre;
  long* r = s.bwd.data() + s.centre;
  long f_start = 0, f_end = 0, r_start = 0, r_end = 0;  // diagonals that left the box
  // Whether a diagonal has been reached, and within the box.
  auto inside = [&](long x, long k) { return x >= 0 && x <= n && x - k >= 0 && x - k <= m; };
  for (long d = 0;; d++) {
    // The search meets by then; should it not, all of a is changed for all
    // of b, which is a longer edit but a right one.
    if (d > (n + m + 1) / 2 + 1) return {n, 0};
    // Each diagonal is read first at one step before it is reached.
    f[-d - 1] = r[-d - 1] = -1;
    f[d + 1] = r[d + 1] = d == 0 ? 0 : -1;
    point best_f{-1, -1};
    for (long k = -d + f_start; k <= d - f_end; k += 2) {
      long x = k == -d || (k != d && f[k - 1] < f[k + 1]) ? f[k + 1] : f[k - 1] + 1;
      long y = x - k;
      while (x < n && y < m && a[x] == b[y]) x++, y++;
      f[k] = x;
      if (x > n) {
        f_end += 2;
      } else if (y > m) {
        f_start += 2;
      } else {
        if (x + y > best_f.x + best_f.y) best_f = {x, y};
        long c = delta - k;
        if (odd && c >= -d && c <= d && inside(r[c], c) && x >= n - r[c]) return {x, y};
      }
    }
    point best_r{-1, -1};
    for (long c = -d + r_start; c <= d - r_end; c += 2) {
      long x = c == -d || (c != d && r[c - 1] < r[c + 1]) ? r[c + 1] : r[c - 1] + 1;
      long y = x - c;
      while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y]) x++, y++;
      r[c] = x;
      if (x > n) {
        r_end += 2;
      } else if (y > m) {
        r_start += 2;
      } else {
        if (x + y > best_r.x + best_r.y) best_r = {x, y};
        long k = delta - c;
        if (!odd && k >= -d && k <= d && inside(f[k], k) && f[k] >= n - x) return {f[k], f[k] - k};
      }
    }
    if (d >= s.limit) {
      point p =
          best_f.x + best_f.y >= best_r.x + best_r.y ? best_f : point{n - best_r.x, m - best_r.y};
      bool corner = (p.x == 0 && p.y == 0) || (p.x == n && p.y == m);
      if (p.x >= 0 && !corner) return p;
    }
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
    point p = split_point(s, bx);
    boxes.push_back({bx.a0, bx.a0 + p.x, bx.b0, bx.b0 + p.y});
    boxes.push_back({bx.a0 + p.x, bx.a1, bx.b0 + p.y, bx.b1});
  }
}

// Moves each run of changed lines of one side, where equal lines around
// it let it move, as far down as it goes, or back up to the last place
// where it faces a change of the other side; runs that meet become one.
// The other side's lines in step: changed[i] for the lines of lines,
// other[j] for those of the other side.
void slide_changes(const line_list& lines, std::vector<char>& changed, std::vector<char>& other) {
  long n = static_cast<long>(lines.size()), m = static_cast<long>(other.size());
  auto is_changed = [&](long i) { return i >= 0 && i < n && changed[i]; };
  auto other_changed = [&](long j) { return j >= 0 && j < m && other[j]; };
  long start = 0, end = 0, o_start = 0, o_end = 0;  // this run, and the other side's there
  while (is_changed(end)) end++;
  while (other_changed(o_end)) o_end++;
  auto other_next = [&] {
    o_start = o_end + 1;
    for (o_end = o_start; other_changed(o_end);) o_end++;
  };
  auto other_previous = [&] {
    o_end = o_start - 1;
    for (o_start = o_end; other_changed(o_start - 1);) o_start--;
  };
  auto slide_up = [&] {
    if (start == 0 || lines[start - 1] != lines[end - 1]) return false;
    changed[--start] = 1;
    changed[--end] = 0;
    while (is_changed(start - 1)) start--;
    other_previous();
    return true;
  };
  auto slide_down = [&] {
    if (end >= n || lines[start] != lines[end]) return false;
    changed[start++] = 0;
    changed[end++] = 1;
    while (is_changed(end)) end++;
    other_next();
    return true;
  };
  for (;;) {
    if (end > start) {
      long size, earliest_end, facing_end;
      do {
        size = end - start;
        facing_end = -1;
        while (slide_up()) {
        }
        earliest_end = end;
        if (o_end > o_start) facing_end = end;
        while (slide_down())
          if (o_end > o_start) facing_end = end;
      } while (size != end - start);
      if (end != earliest_end && facing_end != -1)
        while (o_end == o_start) slide_up();
    }
    if (end == n) break;
    start = end + 1;
    for (end = start; is_changed(end);) end++;
    other_next();
  }
}

}  // namespace

std::vector<long> kept_lines(const line_list& a, const line_list& b) {
  size_t n = a.size(), m = b.size();
  search s;
  // A line that the other side does not hold at all is changed, and the
  // search need not see it: most changed lines are such lines.
  std::unordered_map<std::string_view, uint32_t> ids;
  ids.reserve(n + m);
  std::vector<uint32_t> id_a(n), id_b(m), in_a, in_b;
  for (size_t i = 0; i < n; i++) id_a[i] = ids.emplace(a[i], ids.size()).first->second;
  in_a.assign(ids.size() + m, 0);
  in_b.assign(ids.size() + m, 0);
  for (size_t i = 0; i < n; i++) in_a[id_a[i]] = 1;
  for (size_t j = 0; j < m; j++) {
    id_b[j] = ids.emplace(b[j], ids.size()).first->second;
    in_b[id_b[j]] = 1;
  }
  std::vector<size_t> at_a, at_b;  // where each searched line stands
  for (size_t i = 0; i < n; i++)
    if (in_b[id_a[i]]) s.a.push_back(id_a[i]), at_a.push_back(i);
  for (size_t j = 0; j < m; j++)
    if (in_a[id_b[j]]) s.b.push_back(id_b[j]), at_b.push_back(j);
  long sn = static_cast<long>(s.a.size()), sm = static_cast<long>(s.b.size());
  s.centre = (sn + sm) / 2 + 2;
  s.fwd.assign(static_cast<size_t>(2 * s.centre + 1), -1);
  s.bwd = s.fwd;
  s.limit = std::max(256L, static_cast<long>(std::sqrt(static_cast<double>(sn + sm))));
  s.kept_a.assign(s.a.size(), 0);
  s.kept_b.assign(s.b.size(), 0);
  mark_common(s, {0, sn, 0, sm});
  std::vector<char> changed_a(n, 1), changed_b(m, 1);
  for (size_t i = 0; i < at_a.size(); i++)
    if (s.kept_a[i]) changed_a[at_a[i]] = 0;
  for (size_t j = 0; j < at_b.size(); j++)
    if (s.kept_b[j]) changed_b[at_b[j]] = 0;
  slide_changes(a, changed_a, changed_b);
  slide_changes(b, changed_b, changed_a);
  std::vector<long> kept(n, -1);
  for (size_t i = 0, j = 0; i < n; i++) {
    if (changed_a[i]) continue;
    while (changed_b[j]) j++;
    kept[i] = static_cast<long>(j++);
  }
  return kept;
}

}  // namespace vardeln
