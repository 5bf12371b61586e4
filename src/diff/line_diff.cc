#include "diff/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "changed_lines.h"
#include "system/prefetch.h"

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

// Equal lines numbered alike, in one table of open addressing: most of a
// merge's time is spent here, and a map of nodes costs an allocation and
// cache misses a line. A slot holds a number + 1 (0 for none) and, above
// it, the high half of the line's hash, so that most probes need no other
// memory.
struct numbering {
  std::vector<uint64_t> slots;
  std::vector<std::string_view> lines;  // of each number
  size_t mask = 0;
};

// A table for up to `lines` different lines, at most half full.
numbering make_numbering(size_t lines) {
  numbering n;
  size_t size = 16;
  while (size < 2 * lines) size *= 2;
  n.slots.assign(size, 0);
  n.mask = size - 1;
  n.lines.reserve(lines);
  return n;
}

uint32_t number_of(numbering& n, std::string_view line, uint64_t hash) {
  uint64_t tag = hash & 0xffffffff00000000u;
  for (size_t i = static_cast<size_t>(hash) & n.mask;; i = (i + 1) & n.mask) {
    uint64_t slot = n.slots[i];
    if (slot == 0) {
      n.lines.push_back(line);
      n.slots[i] = tag | n.lines.size();
      return static_cast<uint32_t>(n.lines.size() - 1);
    }
    uint32_t number = static_cast<uint32_t>(slot) - 1;
    if ((slot & 0xffffffff00000000u) == tag && n.lines[number] == line) return number;
  }
}

// Numbers the lines, each slot fetched some lines ahead of its turn, since
// the table is far larger than a cache.
void number_all(numbering& n, const line_list& lines, std::vector<uint32_t>* numbers) {
  std::vector<uint64_t> hashes(lines.size());
  for (size_t i = 0; i < lines.size(); i++) hashes[i] = std::hash<std::string_view>()(lines[i]);
  for (size_t i = 0; i < lines.size(); i++) {
    if (i + PREFETCH_AHEAD < lines.size())
      prefetch(&n.slots[static_cast<size_t>(hashes[i + PREFETCH_AHEAD]) & n.mask]);
    (*numbers)[i] = number_of(n, lines[i], hashes[i]);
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

std::vector<long> kept_lines(const line_list& a, const line_list& b, diff_algorithm algorithm) {
  numbered_sides s;
  numbering numbers = make_numbering(a.size() + b.size());
  s.a.resize(a.size());
  s.b.resize(b.size());
  number_all(numbers, a, &s.a);
  number_all(numbers, b, &s.b);
  s.numbers = numbers.lines.size();
  s.changed_a.assign(a.size(), 0);
  s.changed_b.assign(b.size(), 0);
  s.count_a.assign(s.numbers, 0);
  s.count_b.assign(s.numbers, 0);
  line_stretch whole{0, static_cast<long>(a.size()), 0, static_cast<long>(b.size())};
  if (algorithm == diff_algorithm::histogram) {
    mark_histogram(s, whole);
  } else {
    mark_myers(s, whole);
  }
  slide_changes(a, s.changed_a, s.changed_b);
  slide_changes(b, s.changed_b, s.changed_a);
  std::vector<long> kept(a.size(), -1);
  for (size_t i = 0, j = 0; i < a.size(); i++) {
    if (s.changed_a[i]) continue;
    while (s.changed_b[j]) j++;
    kept[i] = static_cast<long>(j++);
  }
  return kept;
}

}  // namespace vardeln
