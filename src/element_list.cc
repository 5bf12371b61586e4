#include "element_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "table_grammar.h"

namespace vardeln {

namespace {

void set_prefix(element& e, uint64_t prefix) {
  e.key_high = static_cast<uint32_t>(prefix >> 32);
  e.key_low = static_cast<uint32_t>(prefix);
}

bool before(const element& a, const element& b) {
  uint64_t pa = prefix_of(a);
  uint64_t pb = prefix_of(b);
  return pa != pb ? pa < pb : a.index < b.index;
}

unsigned digit(const element& e, int byte) {
  return static_cast<unsigned>(prefix_of(e) >> (56 - 8 * byte)) & 0xff;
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

// Where the key of element line index begins, with the rest of its line
// behind it: the key runs up to the first blank or the end of the view. The
// element's line is the last of its span; the comment lines come first.
std::string_view key_and_rest(const element_list& list, const char* text, uint32_t index) {
  const char* line = text + span_begin(list, index);
  const char* end = text + span_end(list, index);  // behind the newline
  while (const void* nl = std::memchr(line, '\n', static_cast<size_t>(end - 1 - line)))
    line = static_cast<const char*>(nl) + 1;
  while (line < end && is_blank(static_cast<unsigned char>(*line))) line++;
  if (line < end) return {line, static_cast<size_t>(end - line)};
  auto it = std::lower_bound(list.inherited.begin(), list.inherited.end(), index,
                             [](const inherited_key& k, uint32_t i) { return k.index < i; });
  if (it == list.inherited.end() || it->index != index) return {};
  return {text + it->offset, static_cast<size_t>(it->size)};
}

// The length of the key at the front of a key_and_rest view.
size_t key_length(std::string_view key_and_rest, size_t from = 0) {
  size_t n = from;
  while (n < key_and_rest.size() && !is_blank(static_cast<unsigned char>(key_and_rest[n]))) n++;
  return n;
}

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
  size_t shared = key_length(first, depth + 7);
  for (size_t i = 1; i < n && shared > depth + 7; i++) {
    std::string_view key = key_and_rest(s.list, s.text, a[i].index);
    // A blank in key stops the match, since first holds none before shared.
    shared = mismatch(first.data(), key.data(), depth + 7, std::min(shared, key.size()));
  }
  for (size_t i = 0; i < n; i++) {
    std::string_view rest = key_and_rest(s.list, s.text, a[i].index).substr(shared);
    set_prefix(a[i], key_prefix(rest.substr(0, key_length(rest.substr(0, 8)))));
  }
  s.tasks.push_back({a, n, shared, 0});
}

// Sorts a task's range by prefix, or hands its parts on as further tasks.
void run_task(sorter& s, sort_task t) {
  while (t.size > 32 && t.byte < 8) {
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
  if (t.size > 32) {  // all prefixes equal
    if (prefix_is_partial(prefix_of(t.first[0])))
      sort_deeper(s, t.first, t.size, t.depth);
    else
      std::sort(t.first, t.first + t.size,
                [](const element& x, const element& y) { return x.index < y.index; });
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

uint64_t key_prefix(std::string_view key) {
  uint64_t prefix = 0;
  size_t n = key.size() < 7 ? key.size() : 7;
  for (size_t i = 0; i < n; i++)
    prefix |= uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
  return prefix | (key.size() < 8 ? key.size() : 8);
}

void start_body(element_list& list, uint64_t begin) { push(list.ends, begin); }

void add_element(element_list& list, const char* text, uint64_t begin, uint64_t end) {
  const char* p = text + begin;
  const char* stop = text + end;
  while (p < stop && is_blank(static_cast<unsigned char>(*p))) p++;
  // An index names each element in 32 bits; a table with more element lines
  // than that is more than memory can hold anyway.
  if (list.elements.size == UINT32_MAX) throw std::bad_alloc();
  uint32_t index = static_cast<uint32_t>(list.elements.size);
  if (p < stop) {
    const char* word = p;
    while (p < stop && !is_blank(static_cast<unsigned char>(*p))) p++;
    list.current_symbol_offset = static_cast<uint64_t>(word - text);
    list.current_symbol_size = static_cast<uint64_t>(p - word);
    list.current_symbol_prefix = key_prefix({word, static_cast<size_t>(list.current_symbol_size)});
  } else if (list.current_symbol_size > 0) {
    list.inherited.push_back({index, list.current_symbol_offset, list.current_symbol_size});
  }
  element e{0, 0, index};
  set_prefix(e, list.current_symbol_prefix);
  push(list.elements, e);
  push(list.ends, end);
}

bool read_body(line_reader& reader, element_list& list) {
  start_body(list, reader.pos);
  size_t begin, end;
  while (next_line(reader, &begin, &end)) {
    std::string_view line(reader.data + begin, end - begin);
    if (is_end_marker(line)) return true;
    if (!is_comment(line)) add_element(list, reader.data, begin, end);
  }
  return reader.error == 0;
}

std::string_view element_key(const element_list& list, const char* text, uint32_t index) {
  std::string_view key = key_and_rest(list, text, index);
  return key.substr(0, key_length(key));
}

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
