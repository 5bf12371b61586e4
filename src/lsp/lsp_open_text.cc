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
  table_reading reading;
  read_table(t.bytes, reading);
  t.check = check_table(t.bytes, reading);
  size_t newlines = static_cast<size_t>(std::count(t.bytes.begin(), t.bytes.end(), '\n'));
  bool lone_cr = t.lines.starts.size() != newlines + 1;
  t.newline_starts.clear();
  if (lone_cr) {
    t.newline_starts.push_back(0);
    for (size_t p = t.bytes.find('\n'); p != std::string::npos; p = t.bytes.find('\n', p + 1))
      t.newline_starts.push_back(p + 1);
  }
  t.shape_known = t.check.has_table && !lone_cr && t.bytes.find('\x1a') == std::string::npos &&
                  every_cr_before_lf(t.bytes);
  t.checked = true;
}

}  // namespace

void set_text(open_text& t, std::string bytes) {
  t.bytes = std::move(bytes);
  t.lines = lines_of_document(t.bytes, t.lines.crlf_inserted);
  t.ambiguous_crs = ambiguous_crs_in(t.lines, 0, t.bytes.size());
  t.checked = false;
}

void change_text(open_text& t, size_t from, size_t to, std::string_view with) {
  check_change change;
  bool alone = t.checked && t.shape_known &&
               may_check_alone(t.check, {t.bytes, t.lines.starts}, line_of_offset(t.lines, from),
                               line_of_offset(t.lines, to), &change);
  // Whether a CR is one that clients count otherwise is told by it and the
  // two bytes after it: only those from two bytes before the change to its
  // end can have changed.
  size_t near = from > 2 ? from - 2 : 0;
  t.ambiguous_crs -= ambiguous_crs_in(t.lines, near, to);
  t.bytes.replace(from, to - from, with);
  change_lines(t.lines, t.bytes, from, to, from + with.size());
  t.ambiguous_crs += ambiguous_crs_in(t.lines, near, from + with.size());
  if (!alone || !check_again(t.check, {t.bytes, t.lines.starts}, change,
                             line_of_offset(t.lines, from + with.size())))
    t.checked = false;
}

const check_result& check_of(open_text& t) {
  if (!t.checked) check_all(t);
  return t.check;
}

size_t check_line_start(const open_text& t, size_t line) {
  const std::vector<size_t>& starts = t.newline_starts.empty() ? t.lines.starts : t.newline_starts;
  return line - 1 < starts.size() ? starts[line - 1] : t.bytes.size();
}

}  // namespace vardeln
