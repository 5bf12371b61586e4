#include "table/key_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vardeln {

namespace {

// Ranges this small are sorted by insertion: the buckets would cost more.
constexpr size_t INSERTION_SORT_MAX = 32;

bool before(const element& a, const element& b) {
  uint64_t pa = prefix_of(a);
  uint64_t pb = prefix_of(b);
  return pa != pb ? pa < pb : a.index < b.index;
}

unsigned digit(const element& e, int byte) {
  return static_cast<unsigned>(prefix_of(e) >> (8 * (PREFIX_BYTES - 1 - byte))) & 0xff;
}

void insertion_sort(element* a, size_t n) {
  for (size_t i = 1; i < n; i++) {
    element v = a[i];
    size_t j = i;
    for (; j > 0 && before(v, a[j - 1]); j--) a[j] = a[j - 1];
    a[j] = v;
  }
}

// Moves the elements into 256 buckets by byte `byte` of their prefixes, in
// place; count receives the size of each bucket. Returns false, moving
// nothing, when they all share that byte.
bool partition(element* a, size_t n, int byte, size_t count[256]) {
  for (size_t b = 0; b < 256; b++) count[b] = 0;
  for (size_t i = 0; i < n; i++) count[digit(a[i], byte)]++;
  if (count[digit(a[0], byte)] == n) return false;
  size_t head[256], tail[256];
  size_t offset = 0;
  for (size_t b = 0; b < 256; b++) {
    head[b] = offset;
    offset += count[b];
    tail[b] = offset;
  }
  for (unsigned b = 0; b < 256; b++) {
    while (head[b] < tail[b]) {
      element v = a[head[b]];
      unsigned d = digit(v, byte);
      while (d != b) {
        std::swap(v, a[head[d]++]);
        d = digit(v, byte);
      }
      a[head[b]++] = v;
    }
  }
  return true;
}

// A range of elements whose keys agree on their first `depth` bytes, and
// whose prefixes, taken from byte `depth` of the keys, agree on their first
// `byte` bytes.
struct sort_task {
  element* first;
  size_t size;
  uint64_t depth;
  int byte;
};

// Where the prefixes of a run were replaced by those of later bytes: they
// all were `prefix` before, and are so again once the sort is done.
struct replaced_prefixes {
  element* first;
  size_t size;
  uint64_t prefix;
};

struct sorter {
  const element_list& list;
  const char* text;
  std::vector<sort_task> tasks;
  std::vector<replaced_prefixes> replaced;
};

// The first position at or after `from` and before `to` where a and b
// differ; both hold at least `to` bytes.
size_t mismatch(const char* a, const char* b, size_t from, size_t to) {
  size_t i = from;
  for (; i + 8 <= to; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < to && a[i] == b[i]) i++;
  return i;
}

// Carries the sort of a run whose prefixes are equal and partial on to the
// bytes behind them: past the bytes that all its keys share, the prefixes
// are taken anew, and the run is sorted by them. Each key is read once for
// what it shares and once for its new prefix; none is scanned to its end.
void sort_deeper(sorter& s, element* a, size_t n, uint64_t depth) {
  if (depth == 0) s.replaced.push_back({a, n, prefix_of(a[0])});
  std::string_view first = key_and_rest(s.list, s.text, a[0].index);
  size_t shared = key_length(first, depth + PREFIX_KEY_BYTES);
  for (size_t i = 1; i < n && shared > depth + PREFIX_KEY_BYTES; i++) {
    std::string_view key = key_and_rest(s.list, s.text, a[i].index);
    // A blank in key stops the match, since first holds none before shared.
    shared =
        mismatch(first.data(), key.data(), depth + PREFIX_KEY_BYTES, std::min(shared, key.size()));
  }
  for (size_t i = 0; i < n; i++) {
    std::string_view rest = key_and_rest(s.list, s.text, a[i].index).substr(shared);
    set_prefix(a[i], key_prefix(rest.substr(0, key_length(rest.substr(0, PREFIX_BYTES)))));
  }
  s.tasks.push_back({a, n, shared, 0});
}

// Puts a run of equal keys in file order. A run that no partition moved,
// as in a table of one key, is in that order already, and a look at it is
// all it takes.
void in_file_order(element* a, size_t n) {
  auto by_index = [](const element& x, const element& y) { return x.index < y.index; };
  if (!std::is_sorted(a, a + n, by_index)) std::sort(a, a + n, by_index);
}

// Sorts a task's range by prefix, or hands its parts on as further tasks.
void run_task(sorter& s, sort_task t) {
  while (t.size > INSERTION_SORT_MAX && t.byte < static_cast<int>(PREFIX_BYTES)) {
    size_t count[256];
    if (!partition(t.first, t.size, t.byte, count)) {
      t.byte++;
      continue;
    }
    element* a = t.first;
    for (size_t b = 0; b < 256; a += count[b], b++)
      if (count[b] > 1) s.tasks.push_back({a, count[b], t.depth, t.byte + 1});
    return;
  }
  if (t.size > INSERTION_SORT_MAX) {  // all prefixes equal
    if (prefix_is_partial(prefix_of(t.first[0])))
      sort_deeper(s, t.first, t.size, t.depth);
    else
      in_file_order(t.first, t.size);
    return;
  }
  insertion_sort(t.first, t.size);
  element* last = t.first + t.size;
  for (element* run = t.first; run != last;) {
    element* next = run + 1;
    while (next != last && prefix_of(*next) == prefix_of(*run)) ++next;
    if (next - run > 1 && prefix_is_partial(prefix_of(*run)))
      sort_deeper(s, run, static_cast<size_t>(next - run), t.depth);
    run = next;
  }
}

}  // namespace

void sort_elements(element_list& list, const char* text) {
  sorter s{list, text, {}, {}};
  // A stack of tasks rather than recursion, since keys that share long
  // prefixes could nest the sort deeper than the call stack allows.
  s.tasks.push_back({list.elements.data, element_count(list), 0, 0});
  while (!s.tasks.empty()) {
    sort_task t = s.tasks.back();
    s.tasks.pop_back();
    if (t.size > 1) run_task(s, t);
  }
  for (const replaced_prefixes& r : s.replaced)
    for (size_t i = 0; i < r.size; i++) set_prefix(r.first[i], r.prefix);
}

}  // namespace vardeln
