#include "lsp/lsp_open_text.h"

#include <algorithm>

#include "table/table_grammar.h"
#include "table/table_reading.h"

namespace vardeln {

namespace {

// Line l of the client's lines, from 0, with its break.
std::string_view line_at(const open_text& t, size_t l) {
  const std::vector<size_t>& starts = t.lines.starts;
  size_t end = l + 1 < starts.size() ? starts[l + 1] : t.bytes.size();
  return std::string_view(t.bytes).substr(starts[l], end - starts[l]);
}

// A line that may change alone: ended by CR LF, with no other CR and no
// Ctrl-Z, so that the reading takes its bytes as they are.
bool plain(std::string_view line) {
  if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return false;
  return line.find_first_of("\r\x1a") == line.size() - 2;
}

// The key of a line of the body: none for a comment line or a conflict
// marker, nor for a blank element line, whose key is that of the last line
// above that has one.
std::string_view key_of(std::string_view line) {
  return is_comment(line) || is_conflict_marker(line) ? std::string_view() : first_word(line);
}

bool is_element(std::string_view line) { return !is_comment(line) && !is_conflict_marker(line); }

// What the lines of a change held, or hold: element lines and markers.
struct line_counts {
  size_t elements = 0, markers = 0;
};

// Whether lines of the body may change alone: plain lines, no end marker
// among them. Counts what they hold in *counts.
bool plain_body_lines(const open_text& t, size_t first, size_t last, line_counts* counts) {
  for (size_t l = first; l <= last; l++) {
    std::string_view line = line_at(t, l);
    if (!plain(line) || is_end_marker(line)) return false;
    if (is_conflict_marker(line))
      counts->markers++;
    else if (!is_comment(line))
      counts->elements++;
  }
  return true;
}

// Where the lines of a change lie, as their check numbers them.
enum class part { preamble, body, closing, other };

part part_of(const check_result& c, size_t first, size_t last) {
  if (last + 1 < c.start_line) return part::preamble;
  if (first + 1 > c.start_line && last + 1 <= c.last_element_line) return part::body;
  if (first + 1 > c.last_element_line && first + 1 > c.start_line) return part::closing;
  return part::other;
}

// Whether lines of the preamble or behind the body may change alone:
// plain lines, or the empty one at the end of the text, none of them a
// conflict marker nor, in the preamble, a start marker.
bool plain_outer_lines(const open_text& t, size_t first, size_t last, part where) {
  for (size_t l = first; l <= last; l++) {
    std::string_view line = line_at(t, l);
    if (line.empty() && l + 1 == t.lines.starts.size()) continue;
    if (!plain(line) || is_conflict_marker(line)) return false;
    if (where == part::preamble && is_start_marker(line)) return false;
  }
  return true;
}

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

bool by_line(const finding& a, const finding& b) { return a.line < b.line; }

// The lines behind the last element line (the client's line from 0), as
// the reader gives them, up to the end marker line.
std::string closing_lines(const open_text& t, size_t first) {
  std::string closing;
  for (size_t l = first; l < t.lines.starts.size(); l++) {
    std::string_view line = line_at(t, l);
    if (line.empty()) break;
    bool crlf = line.size() >= 2 && line.substr(line.size() - 2) == "\r\n";
    closing.append(line.substr(0, line.size() - (crlf ? 2 : line.back() == '\n' ? 1 : 0)));
    closing += '\n';
    if (is_end_marker(line)) break;
  }
  return closing;
}

// With more or fewer element lines, or lines behind the last of them
// changed, the findings behind it are made again; of the others, none but
// the count of line ends and conflict markers behind the end marker line
// can stand there in a text whose shape is known.
void check_closing_again(open_text& t) {
  std::vector<finding>& findings = t.check.findings;
  size_t last = t.check.last_element_line;
  auto behind = std::upper_bound(findings.begin(), findings.end(), finding{last, {}, {}}, by_line);
  findings.erase(std::remove_if(behind, findings.end(),
                                [](const finding& f) {
                                  return !counts_line_ends(f) && f.kind != finding_kind::conflict;
                                }),
                 findings.end());
  check_result closing;
  closing.elements = t.check.elements;
  closing.conflict_markers = t.check.conflict_markers;  // the count is not judged beside them
  check_closing(closing_lines(t, last), last, t.check.file_lines, closing);
  t.check.miscounted_line = closing.miscounted_line;
  std::stable_sort(closing.findings.begin(), closing.findings.end(), by_line);
  size_t kept = findings.size();
  findings.insert(findings.end(), std::make_move_iterator(closing.findings.begin()),
                  std::make_move_iterator(closing.findings.end()));
  auto from =
      std::upper_bound(findings.begin(), findings.begin() + static_cast<std::ptrdiff_t>(kept),
                       finding{last, {}, {}}, by_line);
  std::inplace_merge(from, findings.begin() + static_cast<std::ptrdiff_t>(kept), findings.end(),
                     by_line);
}

// Of a table with more element lines than it may hold, the first past the
// limit is found again: the body's lines are looked at from the start.
void find_limit_again(open_text& t) {
  std::vector<finding>& findings = t.check.findings;
  findings.erase(std::remove_if(findings.begin(), findings.end(),
                                [](const finding& f) { return f.kind == finding_kind::limit; }),
                 findings.end());
  if (t.check.elements <= static_cast<size_t>(TABLE_LIMIT)) return;
  size_t seen = 0, l = t.check.start_line;
  for (; l < t.lines.starts.size(); l++)
    if (is_element(line_at(t, l)) && ++seen == static_cast<size_t>(TABLE_LIMIT) + 1) break;
  // Behind the line's other findings, its order finding among them.
  finding limit = limit_finding(l + 1, t.check.elements);
  findings.insert(std::upper_bound(findings.begin(), findings.end(), limit, by_line),
                  std::move(limit));
}

// The findings, markers and lines behind the lines of a change move with
// them: by delta lines, from the check's line `behind` on.
void move_lines_behind(check_result& c, size_t behind, size_t delta_from, size_t delta_to) {
  if (delta_from == delta_to) return;
  auto moved = [&](size_t line) { return line - delta_from + delta_to; };
  for (finding& f : c.findings)
    if (f.line >= behind) f.line = moved(f.line);
  for (size_t& m : c.conflict_markers)
    if (m >= behind) m = moved(m);
  if (c.start_line >= behind) c.start_line = moved(c.start_line);
  if (c.last_element_line >= behind) c.last_element_line = moved(c.last_element_line);
  if (c.miscounted_line >= behind) c.miscounted_line = moved(c.miscounted_line);
  c.file_lines = moved(c.file_lines);
}

// Lines of the preamble that are none of the markers hold no finding: a
// change among them moves the others.
bool check_preamble_again(open_text& t, size_t first, size_t old_last, size_t new_last) {
  if (!plain_outer_lines(t, first, new_last, part::preamble)) return false;
  move_lines_behind(t.check, first + 1, old_last, new_last);
  return true;
}

// Behind the last element line, the lines up to the end marker line are
// comment lines, the count line among them, as long as no element line is
// typed there: their findings are made again.
bool check_closing_part_again(open_text& t, size_t first, size_t old_last, size_t new_last) {
  if (!plain_outer_lines(t, first, new_last, part::closing)) return false;
  for (size_t l = t.check.last_element_line; l < t.lines.starts.size(); l++) {
    std::string_view line = line_at(t, l);
    if (line.empty() || is_end_marker(line)) break;
    if (is_element(line)) return false;
  }
  move_lines_behind(t.check, old_last + 2, old_last, new_last);
  check_closing_again(t);
  return true;
}

// Keeps the lines of conflict markers with those of the text: the markers
// of the lines first..old_last (from 0) give way to those of first..new_last,
// and those behind move with their lines.
void mark_conflicts_again(open_text& t, size_t first, size_t old_last, size_t new_last) {
  std::vector<size_t>& markers = t.check.conflict_markers;
  auto from = std::lower_bound(markers.begin(), markers.end(), first + 1);
  auto to = std::upper_bound(from, markers.end(), old_last + 1);
  for (auto i = to; i != markers.end(); ++i) *i = *i - old_last + new_last;
  std::vector<size_t> fresh;
  for (size_t l = first; l <= new_last; l++)
    if (is_conflict_marker(line_at(t, l))) fresh.push_back(l + 1);
  markers.insert(markers.erase(from, to), fresh.begin(), fresh.end());
}

// Checks again the client's lines first..new_last (from 0), which took the
// place of first..old_last, and the first key behind them, which is now
// compared with theirs; with more or fewer element lines or markers, or
// the last element line among them, the lines behind the last element line
// too. Every other finding stays, moved with its line. False where the
// change is no such change.
bool check_body_again(open_text& t, size_t first, size_t old_last, line_counts old,
                      size_t new_last) {
  line_counts now;
  if (!plain_body_lines(t, first, new_last, &now)) return false;
  // The last element line lay among the old lines, or behind them. Where
  // it was among them, the new ones must end with one.
  bool last_changed = old_last + 1 == t.check.last_element_line;
  if (last_changed && !is_element(line_at(t, new_last))) return false;
  size_t last_element =
      last_changed ? new_last + 1 : t.check.last_element_line - old_last + new_last;
  size_t total = t.check.elements - old.elements + now.elements;

  std::string_view above;
  for (size_t l = first; l-- > t.check.start_line;) {
    above = key_of(line_at(t, l));
    if (!above.empty()) break;
  }
  // The findings are in the order of their lines. The changed lines hold
  // none but order findings, markers' and the limit's, which is found again
  // below.
  std::vector<finding>& findings = t.check.findings;
  auto line_from = [&](size_t line) {
    return std::lower_bound(findings.begin(), findings.end(), line,
                            [](const finding& f, size_t l) { return f.line < l; });
  };
  std::vector<finding> fresh;
  finding f;
  for (size_t l = first; l <= new_last; l++) {
    std::string_view line = line_at(t, l), key = key_of(line);
    if (is_conflict_marker(line))
      fresh.push_back({l + 1, CONFLICT_MARKER_FOUND, finding_kind::conflict});
    if (key.empty()) continue;
    if (order_finding(l + 1, line, key, above, &f)) fresh.push_back(f);
    above = key;
  }
  auto at = findings.erase(line_from(first + 1), line_from(old_last + 2));
  at = findings.insert(at, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end())) +
       static_cast<std::ptrdiff_t>(fresh.size());
  if (new_last != old_last)
    for (auto i = at; i != findings.end(); ++i) i->line = i->line - old_last + new_last;
  bool had_markers = !t.check.conflict_markers.empty();
  if (had_markers || now.markers > 0) mark_conflicts_again(t, first, old_last, new_last);

  for (size_t l = new_last + 1; l + 1 <= last_element; l++) {
    std::string_view line = line_at(t, l), key = key_of(line);
    if (key.empty()) continue;
    // Its order finding stands behind those of its bytes, and in front of
    // the limit's, where it is the first element line past the limit.
    auto end = line_from(l + 2);
    auto order = std::find_if(line_from(l + 1), end,
                              [](const finding& g) { return g.kind == finding_kind::order; });
    bool has = order_finding(l + 1, line, key, above, &f);
    if (order != end && has)
      *order = std::move(f);
    else if (order != end)
      findings.erase(order);
    else if (has)
      findings.insert(std::find_if(line_from(l + 1), end,
                                   [](const finding& g) { return g.kind == finding_kind::limit; }),
                      std::move(f));
    break;
  }
  t.check.last_element_line = last_element;
  t.check.file_lines = t.check.file_lines - old_last + new_last;
  if (t.check.miscounted_line != 0)
    t.check.miscounted_line = t.check.miscounted_line - old_last + new_last;
  bool past_limit = std::max(total, t.check.elements) > static_cast<size_t>(TABLE_LIMIT);
  if (total != t.check.elements || last_changed ||
      had_markers != !t.check.conflict_markers.empty()) {
    t.check.elements = total;
    check_closing_again(t);
  }
  if (past_limit) find_limit_again(t);
  return true;
}

}  // namespace

void set_text(open_text& t, std::string bytes) {
  t.bytes = std::move(bytes);
  t.lines = lines_of_document(t.bytes, t.lines.crlf_inserted);
  t.ambiguous_crs = ambiguous_crs_in(t.lines, 0, t.bytes.size());
  t.checked = false;
}

void change_text(open_text& t, size_t from, size_t to, std::string_view with) {
  part where = part::other;
  size_t first = 0, old_last = 0;
  line_counts old;
  if (t.checked && t.shape_known) {
    first = line_of_offset(t.lines, from);
    old_last = line_of_offset(t.lines, to);
    where = part_of(t.check, first, old_last);
    bool alone = where == part::body ? plain_body_lines(t, first, old_last, &old)
                                     : plain_outer_lines(t, first, old_last, where);
    if (!alone) where = part::other;
  }
  // Whether a CR is one that clients count otherwise is told by it and the
  // two bytes after it: only those from two bytes before the change to its
  // end can have changed.
  size_t near = from > 2 ? from - 2 : 0;
  t.ambiguous_crs -= ambiguous_crs_in(t.lines, near, to);
  t.bytes.replace(from, to - from, with);
  change_lines(t.lines, t.bytes, from, to, from + with.size());
  t.ambiguous_crs += ambiguous_crs_in(t.lines, near, from + with.size());
  size_t new_last = line_of_offset(t.lines, from + with.size());
  bool again = where == part::body       ? check_body_again(t, first, old_last, old, new_last)
               : where == part::preamble ? check_preamble_again(t, first, old_last, new_last)
               : where == part::closing  ? check_closing_part_again(t, first, old_last, new_last)
                                         : false;
  if (!again) t.checked = false;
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
