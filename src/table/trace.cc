#include "table/trace.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "system/prefetch.h"
#include "table/table_grammar.h"

namespace vardeln {

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// The distinct keys in ascending order, and which of them each element has:
// comparing ranks is comparing keys.
struct ranking {
  std::vector<std::string_view> key;         // by element index
  std::vector<uint32_t> rank;                // by element index
  std::vector<std::string_view> ranked_key;  // by rank
};

ranking rank_elements(const element_list& list, const char* text) {
  ranking r;
  size_t n = element_count(list);
  // The keys are looked up in file order, where the text is read in order.
  r.key.resize(n);
  for (size_t i = 0; i < n; i++) r.key[i] = element_key(list, text, static_cast<uint32_t>(i));
  // The sorted list moves on to a new key where neighbours' prefixes differ,
  // or, where the prefixes are partial, their keys.
  r.rank.resize(n);
  size_t rank = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t index = list.elements[i].index;
    uint64_t p = prefix_of(list.elements[i]);
    bool new_key = i == 0 || p != prefix_of(list.elements[i - 1]) ||
                   (prefix_is_partial(p) && r.key[index] != r.key[list.elements[i - 1].index]);
    if (new_key) {
      if (i > 0) rank++;
      r.ranked_key.push_back(r.key[index]);
    }
    r.rank[index] = static_cast<uint32_t>(rank);
  }
  return r;
}

// A set of ranks with the nearest member above or below any rank, in a few
// steps: a bit per rank, and above it a bit per nonzero word, up to one word.
struct rank_set {
  std::vector<std::vector<uint64_t>> levels;
};

void init(rank_set& s, size_t n) {
  do {
    n = (n + 63) / 64;
    s.levels.emplace_back(n);
  } while (n > 1);
}

void insert(rank_set& s, uint32_t r) {
  size_t pos = r;
  for (auto& level : s.levels) {
    level[pos >> 6] |= uint64_t{1} << (pos & 63);
    pos >>= 6;
  }
}

bool contains(const rank_set& s, uint32_t r) { return (s.levels[0][r >> 6] >> (r & 63)) & 1; }

// The smallest member greater than r, or NONE.
uint32_t next_above(const rank_set& s, uint32_t r) {
  size_t pos = r;
  for (size_t l = 0; l < s.levels.size(); l++, pos >>= 6) {
    unsigned bit = pos & 63;
    uint64_t bits = bit == 63 ? 0 : s.levels[l][pos >> 6] & (~uint64_t{0} << (bit + 1));
    if (bits == 0) continue;
    pos = (pos >> 6 << 6) | static_cast<size_t>(__builtin_ctzll(bits));
    while (l-- > 0) pos = pos << 6 | static_cast<size_t>(__builtin_ctzll(s.levels[l][pos]));
    return static_cast<uint32_t>(pos);
  }
  return NONE;
}

// The greatest member less than r, or NONE.
uint32_t next_below(const rank_set& s, uint32_t r) {
  size_t pos = r;
  for (size_t l = 0; l < s.levels.size(); l++, pos >>= 6) {
    unsigned bit = pos & 63;
    uint64_t bits = s.levels[l][pos >> 6] & ((uint64_t{1} << bit) - 1);
    if (bits == 0) continue;
    pos = (pos >> 6 << 6) | static_cast<size_t>(63 - __builtin_clzll(bits));
    while (l-- > 0) pos = pos << 6 | static_cast<size_t>(63 - __builtin_clzll(s.levels[l][pos]));
    return static_cast<uint32_t>(pos);
  }
  return NONE;
}

// Writes the placement of a new element that goes in front of the element
// with rank after, behind the one with rank before (NONE where there is none).
void put_placement(output& out, const ranking& r, uint32_t before, uint32_t after) {
  if (after == NONE)
    put_line_of(out, "append new element");
  else if (before == NONE)
    put_line_of(out, "insert root of list");
  else
    put_line_of(out, "insert between ", r.ranked_key[before], " and ", r.ranked_key[after]);
}

// Level 1: the neighbours of each new element are the nearest keys already
// in the list, which the rank set finds without walking the list. They are
// all found first, so that their keys' text can be fetched ahead of writing.
void trace_placements(const ranking& r, output& out) {
  size_t n = r.rank.size();
  std::vector<uint32_t> before(n), after(n);
  rank_set present;
  init(present, r.ranked_key.size());
  for (size_t i = 0; i < n; i++) {
    uint32_t rank = r.rank[i];
    before[i] = contains(present, rank) ? rank : next_below(present, rank);
    after[i] = next_above(present, rank);
    insert(present, rank);
  }
  for (size_t i = 0; i < n && out.error == 0; i++) {
    if (i + 2 * PREFETCH_AHEAD < n && before[i + 2 * PREFETCH_AHEAD] != NONE &&
        after[i + 2 * PREFETCH_AHEAD] != NONE) {
      prefetch(&r.ranked_key[before[i + 2 * PREFETCH_AHEAD]]);
      prefetch(&r.ranked_key[after[i + 2 * PREFETCH_AHEAD]]);
    }
    if (i + PREFETCH_AHEAD < n && before[i + PREFETCH_AHEAD] != NONE &&
        after[i + PREFETCH_AHEAD] != NONE) {
      prefetch(r.ranked_key[before[i + PREFETCH_AHEAD]].data());
      prefetch(r.ranked_key[after[i + PREFETCH_AHEAD]].data());
    }
    put_line_of(out, "SYMBOL=", r.key[i]);
    if (i == 0)
      put_line_of(out, "First element");
    else
      put_placement(out, r, before[i], after[i]);
  }
}

// Level 2: the insertion walk itself, over a linked list of the elements,
// since the trace names every element that the walk visits.
void trace_walks(const ranking& r, output& out) {
  size_t n = r.rank.size();
  std::vector<uint32_t> next(n, NONE);
  uint32_t head = NONE;
  for (uint32_t i = 0; i < n; i++) {
    std::string_view key = r.key[i];
    put_line_of(out, "SYMBOL=", key);
    if (head == NONE) {
      put_line_of(out, "First element");
      head = i;
      continue;
    }
    uint32_t prev = NONE;
    uint32_t cur = head;
    while (cur != NONE) {
      put_line_of(out, "table=", r.ranked_key[r.rank[cur]], ", new element=", key);
      if (r.rank[cur] > r.rank[i]) break;
      prev = cur;
      cur = next[cur];
    }
    put_placement(out, r, prev == NONE ? NONE : r.rank[prev], cur == NONE ? NONE : r.rank[cur]);
    next[i] = cur;
    if (prev == NONE)
      head = i;
    else
      next[prev] = i;
    if (out.error != 0) return;
  }
}

}  // namespace

void write_trace(const element_list& list, const char* text, int debug_level, output& out) {
  ranking r = rank_elements(list, text);
  if (debug_level >= 2)
    trace_walks(r, out);
  else
    trace_placements(r, out);
}

}  // namespace vardeln
