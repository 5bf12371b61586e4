#include "element_list.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "layout.h"
#include "parallel.h"

namespace vardeln {

namespace {

void push_boundary(element_list& list, uint64_t offset) {
  while (list.wraps.size() < (offset >> 32)) list.wraps.push_back(list.ends.size);
  push(list.ends, static_cast<uint32_t>(offset));
}

bool before(const element& a, const element& b) {
  uint64_t pa = symbol_prefix(a);
  uint64_t pb = symbol_prefix(b);
  return pa != pb ? pa < pb : a.index < b.index;
}

unsigned digit(const element& e, int byte) {
  return static_cast<unsigned>(symbol_prefix(e) >> (56 - 8 * byte)) & 0xff;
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
// place; count receives the size of each bucket.
void partition(element* a, size_t n, int byte, size_t count[256]) {
  for (size_t b = 0; b < 256; b++) count[b] = 0;
  for (size_t i = 0; i < n; i++) count[digit(a[i], byte)]++;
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
}

// Sorts elements by prefix and then index, given that their prefixes agree
// on the bytes before `byte`.
void radix_sort(element* a, size_t n, int byte) {
  while (n > 32 && byte < 8) {
    size_t count[256];
    partition(a, n, byte, count);
    if (count[digit(a[0], byte)] == n) {
      byte++;
      continue;
    }
    for (size_t b = 0; b < 256; a += count[b], b++)
      if (count[b] > 1) radix_sort(a, count[b], byte + 1);
    return;
  }
  if (n <= 32)
    insertion_sort(a, n);
  else  // equal prefixes
    std::sort(a, a + n, [](const element& x, const element& y) { return x.index < y.index; });
}

// Orders a run of elements whose prefixes are equal and partial by their
// whole keys; the run is in file order, and stays so among equal keys.
void sort_by_whole_key(const element_list& list, const char* text, element* first, element* last) {
  std::vector<std::pair<std::string_view, element>> run;
  run.reserve(static_cast<size_t>(last - first));
  for (element* e = first; e != last; ++e)
    run.emplace_back(element_symbol(list, text, e->index), *e);
  std::stable_sort(run.begin(), run.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& r : run) *first++ = r.second;
}

// A range of elements that agree on the prefix bytes before `byte`.
struct sort_task {
  element* first;
  size_t size;
  int byte;
};

// Sorts a task's range completely: by prefix, then by whole key where
// prefixes are equal and partial, then by index.
void run_task(const element_list& list, const char* text, const sort_task& task) {
  radix_sort(task.first, task.size, task.byte);
  element* last = task.first + task.size;
  for (element* run = task.first; run != last;) {
    element* next = run + 1;
    while (next != last && symbol_prefix(*next) == symbol_prefix(*run)) ++next;
    if (next - run > 1 && prefix_is_partial(symbol_prefix(*run)))
      sort_by_whole_key(list, text, run, next);
    run = next;
  }
}

// Splits the elements into tasks small enough to share among the threads.
std::vector<sort_task> split(element* a, size_t n, size_t threads) {
  std::vector<sort_task> tasks = {{a, n, 0}};
  size_t limit = n / (threads * 4) + 1;
  for (size_t t = 0; t < tasks.size();) {
    sort_task task = tasks[t];
    if (task.size <= limit || task.byte == 8) {
      t++;
      continue;
    }
    size_t count[256];
    partition(task.first, task.size, task.byte, count);
    tasks.erase(tasks.begin() + static_cast<long>(t));
    element* first = task.first;
    for (size_t b = 0; b < 256; first += count[b], b++)
      if (count[b] > 0) tasks.push_back({first, count[b], task.byte + 1});
  }
  std::sort(tasks.begin(), tasks.end(),
            [](const sort_task& x, const sort_task& y) { return x.size > y.size; });
  return tasks;
}

}  // namespace

void start_body(element_list& list, uint64_t begin) { push_boundary(list, begin); }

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
    list.current_symbol_prefix = key_prefix({word, list.current_symbol_size});
  } else if (list.current_symbol_size > 0) {
    list.inherited.push_back({index, list.current_symbol_offset, list.current_symbol_size});
  }
  uint64_t prefix = list.current_symbol_prefix;
  push(list.elements, {static_cast<uint32_t>(prefix >> 32), static_cast<uint32_t>(prefix), index});
  push_boundary(list, end);
}

uint64_t boundary(const element_list& list, size_t slot) {
  uint64_t high = 0;
  if (!list.wraps.empty())
    high = static_cast<uint64_t>(std::upper_bound(list.wraps.begin(), list.wraps.end(), slot) -
                                 list.wraps.begin());
  return high << 32 | list.ends[slot];
}

std::string_view element_symbol(const element_list& list, const char* text, uint32_t index) {
  uint64_t begin = boundary(list, index);
  uint64_t end = boundary(list, size_t{index} + 1) - 1;  // the line's newline
  uint64_t line = end;
  while (line > begin && text[line - 1] != '\n') line--;
  std::string_view word = first_word({text + line, end - line});
  if (!word.empty()) return word;
  auto it = std::lower_bound(list.inherited.begin(), list.inherited.end(), index,
                             [](const inherited_symbol& s, uint32_t i) { return s.index < i; });
  if (it == list.inherited.end() || it->index != index) return {};
  return {text + it->offset, it->size};
}

void sort_elements(element_list& list, const char* text) {
  size_t n = element_count(list);
  size_t threads = thread_count();
  if (n < PARALLEL_MIN || threads < 2) {
    run_task(list, text, {list.elements.data, n, 0});
    return;
  }
  // The tasks go largest first to whichever thread is free.
  std::vector<sort_task> tasks = split(list.elements.data, n, threads);
  std::atomic<size_t> next{0};
  run_sliced(threads, 1, [&](size_t, size_t) {
    for (size_t t; (t = next++) < tasks.size();) run_task(list, text, tasks[t]);
  });
}

}  // namespace vardeln
