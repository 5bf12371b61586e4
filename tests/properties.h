// The properties that define the sorter's output, checked from the input
// alone: the preamble as read; the body's element lines, each behind its own
// comment lines, as a permutation of the body in key order and, among equal
// keys, in file order; the count line; the end marker or the limit message.
// The traces must tell the story of that output: each element's key, and
// neighbours that really were its neighbours when it went in. The fuzzer
// checks them on arbitrary bytes; the unit tests check the checker.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reference.h"

namespace properties {

// The output's lines, each without its CR LF; false if any line lacks it.
inline bool split_dos(const std::string& out, std::vector<std::string>* lines) {
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find("\r\n", pos);
    if (nl == std::string::npos) return false;
    lines->push_back(out.substr(pos, nl - pos));
    pos = nl + 2;
  }
  return true;
}

// The input as the sorter sees it: preamble, and the body's elements each
// with its key and its lines (comments first).
struct table {
  std::vector<std::string> preamble;  // the start marker line included
  bool has_table = false;
  struct element {
    std::string key;
    std::vector<std::string> lines;
  };
  std::vector<element> elements;
};

inline table parse_input(std::string_view input) {
  table t;
  std::vector<std::string> lines = reference::lines_of(input);
  size_t i = 0;
  while (i < lines.size() && !t.has_table) {
    t.preamble.push_back(lines[i]);
    t.has_table = reference::marker(lines[i++], "@TABLE");
  }
  std::vector<std::string> pending;
  std::string key;
  for (; t.has_table && i < lines.size() && !reference::marker(lines[i], "@END"); i++) {
    pending.push_back(lines[i]);
    if (!lines[i].empty() && lines[i][0] == ';') continue;
    std::string w = reference::word_of(lines[i]);
    if (!w.empty()) key = w;
    t.elements.push_back({key, pending});
    pending.clear();
  }
  return t;
}

// Checks the untraced output; returns what is wrong, or "" when all holds.
inline std::string check_sorted(const table& t, const std::string& out, int status) {
  std::vector<std::string> lines;
  if (!split_dos(out, &lines)) return "a line without CR LF";
  if (lines.size() < t.preamble.size() ||
      !std::equal(t.preamble.begin(), t.preamble.end(), lines.begin()))
    return "the preamble is not as read";
  if (!t.has_table)
    return status == 0 && lines.size() == t.preamble.size() ? "" : "no table, yet more";
  size_t n = t.elements.size();
  if (lines.size() < t.preamble.size() + 2) return "no count line";
  if ((status == 1) != (n > 512) || (status != 0 && status != 1)) return "wrong status";
  if (lines.back() != (n > 512 ? "table line exceed 512" : "@END")) return "wrong last line";
  if (lines[lines.size() - 2] != "; table " + std::to_string(n) + " lines") return "wrong count";
  // The body must be the elements, comments first, in key order and in file
  // order among equal keys: a stable sort of the elements by key.
  std::vector<const table::element*> order;
  for (const auto& e : t.elements) order.push_back(&e);
  std::stable_sort(
      order.begin(), order.end(),
      [](const table::element* a, const table::element* b) { return a->key < b->key; });
  size_t i = t.preamble.size();
  for (const table::element* e : order)
    for (const std::string& line : e->lines)
      if (i + 2 >= lines.size() || lines[i++] != line)
        return "the body is not in key order: " + line;
  if (i + 2 != lines.size()) return "lines that belong to no element";
  return "";
}

// Checks a traced output against the untraced one: the trace lines come
// right after the start marker, and the rest is the same.
inline std::string check_trace(const table& t, const std::string& plain, const std::string& traced,
                               int level) {
  std::vector<std::string> lines, want;
  if (!split_dos(traced, &lines) || !split_dos(plain, &want)) return "a line without CR LF";
  if (!t.has_table) return traced == plain ? "" : "a trace without a table";
  size_t pos = t.preamble.size();
  std::multiset<std::string> in;  // the keys in the list so far
  for (const auto& e : t.elements) {
    if (pos >= lines.size() || lines[pos++] != "SYMBOL=" + e.key) return "wrong key line";
    auto greater = in.upper_bound(e.key);
    if (level == 2) {
      // The walk visits every element up to the first greater one.
      size_t visits =
          static_cast<size_t>(std::distance(in.begin(), greater)) + (greater != in.end() ? 1 : 0);
      size_t k = 0;
      for (auto it = in.begin(); k < visits; ++it, ++k)
        if (pos >= lines.size() || lines[pos++] != "table=" + *it + ", new element=" + e.key)
          return "wrong compare line";
    }
    std::string place;
    if (in.empty())
      place = "First element";
    else if (greater == in.end())
      place = "append new element";
    else if (greater == in.begin())
      place = "insert root of list";
    else
      place = "insert between " + *std::prev(greater) + " and " + *greater;
    if (pos >= lines.size() || lines[pos++] != place) return "wrong placement: " + place;
    in.insert(e.key);
  }
  lines.erase(lines.begin() + static_cast<long>(t.preamble.size()),
              lines.begin() + static_cast<long>(pos));
  return lines == want ? "" : "the traced table differs from the untraced one";
}

}  // namespace properties
