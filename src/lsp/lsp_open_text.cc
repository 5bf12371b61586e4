#include "lsp/lsp_open_text.h"

#include <algorithm>

#include "table/table_grammar.h"
#include "table/table_reading.h"

namespace vardeln {

namespace {

bool every_cr_before_lf(std::string_view bytes) {
  for (size_t p = bytes.find('\r'); p != std::string_view::npos; p = bytes.find('\r', p + 1))
    if (p + 1 == bytes.size() || bytes[p + 1] != '\n') return false;
  return true;
}

void check_all(open_text& t) {
  std::string_view bytes = whole_text(t);
  table_reading reading;
  read_table(bytes, reading);
  t.check = check_table(bytes, reading);
  size_t newlines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  bool lone_cr = t.lines.starts.size() != newlines + 1;
  t.newline_starts.clear();
  if (lone_cr) {
    t.newline_starts.push_back(0);
    for (size_t p = bytes.find('\n'); p != std::string::npos; p = bytes.find('\n', p + 1))
      t.newline_starts.push_back(p + 1);
  }
  t.shape_known = t.check.has_table && !lone_cr && bytes.find('\x1a') == std::string::npos &&
                  every_cr_before_lf(bytes);
  t.checked = true;
}

}  // namespace

void set_text(open_text& t, std::string bytes) {
  t.bytes.assign(std::move(bytes));
  t.lines = lines_of_document(t.bytes.whole(), t.lines.crlf_inserted);
  t.ambiguous_crs = ambiguous_crs_in(t.lines, 0, t.bytes.size());
  t.checked = false;
}

std::string_view whole_text(open_text& t) {
  std::string_view bytes = t.bytes.whole();
  t.lines.text = t.bytes.view();
  return bytes;
}

void change_text(open_text& t, size_t from, size_t to, std::string_view with) {
  check_change change;
  bool alone = t.checked && t.shape_known &&
               may_check_alone(t.check, {t.lines.text, t.lines.starts},
                               line_of_offset(t.lines, from), line_of_offset(t.lines, to), &change);
  // Whether a CR is one that clients count otherwise is told by it and the
  // two bytes after it: only those from two bytes before the change to its
  // end can have changed.
  size_t near = from > 2 ? from - 2 : 0;
  t.ambiguous_crs -= ambiguous_crs_in(t.lines, near, to);
  size_t end = from + with.size();
  t.bytes.replace(from, to, with);
  change_lines(t.lines, t.bytes.view(), from, to, end);
  // The gap, at the change's end, is put at the start of the line behind,
  // so that no line is split.
  size_t last = line_of_offset(t.lines, end);
  t.bytes.move_gap(last + 1 < t.lines.starts.size() ? t.lines.starts[last + 1] : t.bytes.size());
  t.lines.text = t.bytes.view();
  t.ambiguous_crs += ambiguous_crs_in(t.lines, near, end);
  if (!alone || !check_again(t.check, {t.lines.text, t.lines.starts}, change, last))
    t.checked = false;
}

const check_result& check_of(open_text& t) {
  if (!t.checked) check_all(t);
  return t.check;
}

size_t check_line_start(const open_text& t, size_t line) {
  if (!t.newline_starts.empty())
    return line - 1 < t.newline_starts.size() ? t.newline_starts[line - 1] : t.bytes.size();
  return line - 1 < t.lines.starts.size() ? t.lines.starts[line - 1] : t.bytes.size();
}

}  // namespace vardeln
