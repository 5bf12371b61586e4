// Feeds arbitrary bytes to the sorter as a table file, at every debug level,
// and checks what defines its output rather than only that it survives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/table_check.h"
#include "merge/table_merge.h"
#include "properties.h"
#include "reference.h"
#include "table/sort_table.h"
#include "test_util.h"

namespace {

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// Three versions from one input: cut at the first two record separators
// (0x1e), or else the input as ours, without its first line as the base and
// without its last line as theirs.
void versions_of(std::string_view input, std::string (&v)[3]) {
  size_t a = input.find('\x1e'), b = a == std::string_view::npos ? a : input.find('\x1e', a + 1);
  if (b != std::string_view::npos) {
    v[vardeln::BASE] = input.substr(0, a);
    v[vardeln::OURS] = input.substr(a + 1, b - a - 1);
    v[vardeln::THEIRS] = input.substr(b + 1);
    return;
  }
  size_t first = input.find('\n'),
         last = input.rfind('\n', input.size() < 2 ? 0 : input.size() - 2);
  v[vardeln::OURS] = input;
  v[vardeln::BASE] = first == std::string_view::npos ? "" : input.substr(first + 1);
  v[vardeln::THEIRS] = last == std::string_view::npos ? "" : input.substr(0, last + 1);
}

// The merge never fails, takes a side whole where the other did not change,
// and a clean merge by key is in its sorted form.
void check_merges(std::string_view input) {
  std::string v[3];
  versions_of(input, v);
  for (bool diff3 : {false, true}) {
    vardeln::merge_style style;
    style.diff3 = diff3;
    const std::string_view views[3] = {v[0], v[1], v[2]};
    vardeln::merge_result lines = vardeln::merge_lines(views, style);
    auto took = [&](int side) { return lines.conflicts == 0 && lines.text == v[side]; };
    if (v[vardeln::OURS] == v[vardeln::BASE] && !took(vardeln::THEIRS)) fail("merge", "not theirs");
    if (v[vardeln::THEIRS] == v[vardeln::BASE] && !took(vardeln::OURS)) fail("merge", "not ours");
    if (v[vardeln::OURS] == v[vardeln::THEIRS] && !took(vardeln::OURS)) fail("merge", "not both");
    vardeln::merge_result tables = vardeln::merge_tables(views, style);
    // A binary version is not merged: ours comes back as it is.
    if (tables.binary) {
      if (tables.text != v[vardeln::OURS]) fail("merge", "a binary merge changed ours");
      continue;
    }
    if (tables.by_lines == vardeln::line_merge_reason::none && tables.conflicts == 0 &&
        tables.elements <= 512 && run_sorter(tables.text, 0).out != tables.text)
      fail("merge", "a clean merge by key is not in its sorted form");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  properties::table t = properties::parse_input(input);
  reference::result plain = run_sorter(input, 0);
  std::string wrong = properties::check_sorted(t, plain.out, plain.status);
  if (!wrong.empty()) fail("level 0", wrong);
  if (plain.out != reference::sort(input, 0).out) fail("level 0", "differs from the model");
  for (int level : {1, 2}) {
    // The level-2 trace grows with the square of the table; small tables
    // reach every path of it, and large ones would slow the fuzzer down.
    if (level == 2 && t.elements.size() > 256) break;
    reference::result traced = run_sorter(input, level);
    if (traced.status != plain.status) fail("traced", "another status");
    wrong = properties::check_trace(t, plain.out, traced.out, level);
    if (!wrong.empty()) fail(level == 1 ? "level 1" : "level 2", wrong);
  }
  // vardeln-fmt's check finds something exactly when the table is not in
  // its sorted form, and nothing in the sorted form itself, but for merge
  // conflict markers, which it names wherever they stand.
  vardeln::table_reading reading;
  vardeln::read_table(input, reading);
  vardeln::check_result check = vardeln::check_table(input, reading);
  std::string sorted = check.findings.empty() ? "" : vardeln::sort_reading(reading).text;
  if (check.has_table && !check.findings.empty() && sorted != plain.out)
    fail("check", "another sorted form");
  if (plain.status == 0 && check.has_table) {
    bool markers = !check.conflict_markers.empty();
    if ((plain.out == input && !markers) != check.findings.empty())
      fail("check",
           check.findings.empty() ? "nothing found in an unsorted table" : check.findings[0].what);
    vardeln::check_result again = vardeln::check_table(plain.out);
    for (const vardeln::finding& f : again.findings)
      if (f.kind != vardeln::finding_kind::conflict)
        fail("check", "found in the sorted form: " + f.what);
  }
  check_merges(input);
  // A sorted table sorted again comes back unchanged.
  if (plain.out.size() >= 6 && plain.out.compare(plain.out.size() - 6, 6, "@END\r\n") == 0) {
    reference::result again = run_sorter(plain.out, 0);
    if (again.out != plain.out || again.status != 0) fail("again", "the sorted table changed");
  }
  return 0;
}
