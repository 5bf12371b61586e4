#include <algorithm>

#include "check/check_parts.h"
#include "check/table_check.h"
#include "table/table_grammar.h"

// The check of a text kept up to date with each change to it: most
// keystrokes change a line or two of a part of the table and leave its shape
// as it was, and only those lines, and what they decide of the lines around
// them, are checked again.

namespace vardeln {

namespace {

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
bool plain_body_lines(const text_lines& t, size_t first, size_t last, line_counts* counts) {
  for (size_t l = first; l <= last; l++) {
    std::string_view line = t.line(l);
    if (!plain(line) || is_end_marker(line)) return false;
    if (is_conflict_marker(line))
      counts->markers++;
    else if (!is_comment(line))
      counts->elements++;
  }
  return true;
}

table_part part_of(const check_result& c, size_t first, size_t last) {
  if (last + 1 < c.start_line) return table_part::preamble;
  if (first + 1 > c.start_line && last + 1 <= c.last_element_line) return table_part::body;
  if (first + 1 > c.last_element_line && first + 1 > c.start_line) return table_part::closing;
  return table_part::other;
}

// Whether lines of the preamble or behind the body may change alone:
// plain lines, or the empty one at the end of the text, none of them a
// conflict marker nor, in the preamble, a start marker.
bool plain_outer_lines(const text_lines& t, size_t first, size_t last, table_part where) {
  for (size_t l = first; l <= last; l++) {
    std::string_view line = t.line(l);
    if (line.empty() && l + 1 == t.count()) continue;
    if (!plain(line) || is_conflict_marker(line)) return false;
    if (where == table_part::preamble && is_start_marker(line)) return false;
  }
  return true;
}

bool by_line(const finding& a, const finding& b) { return a.line < b.line; }

// The lines behind the last element line (the client's line from 0), as
// the reader gives them, up to the end marker line.
std::string closing_lines(const text_lines& t, size_t first) {
  std::string closing;
  for (size_t l = first; l < t.count(); l++) {
    std::string_view line = t.line(l);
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
void check_closing_again(check_result& c, const text_lines& t) {
  std::vector<finding>& findings = c.findings;
  size_t last = c.last_element_line;
  auto behind = std::upper_bound(findings.begin(), findings.end(), finding{last, {}, {}}, by_line);
  findings.erase(std::remove_if(behind, findings.end(),
                                [](const finding& f) {
                                  return !counts_line_ends(f) && f.kind != finding_kind::conflict;
                                }),
                 findings.end());
  check_result closing;
  closing.elements = c.elements;
  closing.conflict_markers = c.conflict_markers;  // the count is not judged beside them
  check_closing(closing_lines(t, last), last, c.file_lines, closing);
  c.miscounted_line = closing.miscounted_line;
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
// limit is found again, from the nearest line whose place among the element
// lines is known: the old one, where the change left it be or moved it by
// the element lines added in front of it; else the last element line, or
// the start marker line.
void find_limit_again(check_result& c, const text_lines& t, size_t first, size_t new_last,
                      long added) {
  std::vector<finding>& findings = c.findings;
  auto old = std::find_if(findings.begin(), findings.end(),
                          [](const finding& f) { return f.kind == finding_kind::limit; });
  size_t was = old == findings.end() ? 0 : old->line;  // from 1
  if (old != findings.end()) findings.erase(old);
  if (c.elements <= static_cast<size_t>(TABLE_LIMIT)) return;
  const long want = TABLE_LIMIT + 1;
  // A line (from 0) and its place among the element lines, from 1.
  long line = static_cast<long>(c.last_element_line) - 1, place = static_cast<long>(c.elements);
  if (want < place - want) {
    line = static_cast<long>(c.start_line) - 1;
    place = 0;
  }
  if (was != 0 && was - 1 < first) {
    line = static_cast<long>(was) - 1;
    place = want;
  } else if (was != 0 && was - 1 > new_last && std::labs(added) < std::labs(place - want)) {
    line = static_cast<long>(was) - 1;
    place = want + added;
  }
  auto element = [&](long l) { return is_element(t.line(static_cast<size_t>(l))); };
  while (place < want)
    if (element(++line)) place++;
  while (place > want)
    if (element(--line)) place--;
  // Behind the line's other findings, its order finding among them.
  finding limit = limit_finding(static_cast<size_t>(line) + 1, c.elements);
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
bool check_preamble_again(check_result& c, const text_lines& t, size_t first, size_t old_last,
                          size_t new_last) {
  if (!plain_outer_lines(t, first, new_last, table_part::preamble)) return false;
  move_lines_behind(c, first + 1, old_last, new_last);
  return true;
}

// Behind the last element line, the lines up to the end marker line are
// comment lines, the count line among them, as long as no element line is
// typed there: their findings are made again.
bool check_closing_part_again(check_result& c, const text_lines& t, size_t first, size_t old_last,
                              size_t new_last) {
  if (!plain_outer_lines(t, first, new_last, table_part::closing)) return false;
  for (size_t l = c.last_element_line; l < t.count(); l++) {
    std::string_view line = t.line(l);
    if (line.empty() || is_end_marker(line)) break;
    if (is_element(line)) return false;
  }
  move_lines_behind(c, old_last + 2, old_last, new_last);
  check_closing_again(c, t);
  return true;
}

// Keeps the lines of conflict markers with those of the text: the markers
// of the lines first..old_last (from 0) give way to those of first..new_last,
// and those behind move with their lines.
void mark_conflicts_again(check_result& c, const text_lines& t, size_t first, size_t old_last,
                          size_t new_last) {
  std::vector<size_t>& markers = c.conflict_markers;
  auto from = std::lower_bound(markers.begin(), markers.end(), first + 1);
  auto to = std::upper_bound(from, markers.end(), old_last + 1);
  for (auto i = to; i != markers.end(); ++i) *i = *i - old_last + new_last;
  std::vector<size_t> fresh;
  for (size_t l = first; l <= new_last; l++)
    if (is_conflict_marker(t.line(l))) fresh.push_back(l + 1);
  markers.insert(markers.erase(from, to), fresh.begin(), fresh.end());
}

// Checks again the client's lines first..new_last (from 0), which took the
// place of first..old_last, and the first key behind them, which is now
// compared with theirs; with more or fewer element lines or markers, or
// the last element line among them, the lines behind the last element line
// too. Every other finding stays, moved with its line. False where the
// change is no such change.
bool check_body_again(check_result& c, const text_lines& t, size_t first, size_t old_last,
                      line_counts old, size_t new_last) {
  line_counts now;
  if (!plain_body_lines(t, first, new_last, &now)) return false;
  // The last element line lay among the old lines, or behind them. Where
  // it was among them, the new ones must end with one.
  bool last_changed = old_last + 1 == c.last_element_line;
  if (last_changed && !is_element(t.line(new_last))) return false;
  size_t last_element = last_changed ? new_last + 1 : c.last_element_line - old_last + new_last;
  size_t total = c.elements - old.elements + now.elements;

  std::string_view above;
  for (size_t l = first; l-- > c.start_line;) {
    above = key_of(t.line(l));
    if (!above.empty()) break;
  }
  // The findings are in the order of their lines. The changed lines hold
  // none but order findings, markers' and the limit's, which is found again
  // below.
  std::vector<finding>& findings = c.findings;
  auto line_from = [&](size_t line) {
    return std::lower_bound(findings.begin(), findings.end(), line,
                            [](const finding& f, size_t l) { return f.line < l; });
  };
  std::vector<finding> fresh;
  finding f;
  for (size_t l = first; l <= new_last; l++) {
    std::string_view line = t.line(l), key = key_of(line);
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
  bool had_markers = !c.conflict_markers.empty();
  if (had_markers || now.markers > 0) mark_conflicts_again(c, t, first, old_last, new_last);

  for (size_t l = new_last + 1; l + 1 <= last_element; l++) {
    std::string_view line = t.line(l), key = key_of(line);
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
  c.last_element_line = last_element;
  c.file_lines = c.file_lines - old_last + new_last;
  if (c.miscounted_line != 0) c.miscounted_line = c.miscounted_line - old_last + new_last;
  bool past_limit = std::max(total, c.elements) > static_cast<size_t>(TABLE_LIMIT);
  if (total != c.elements || last_changed || had_markers != !c.conflict_markers.empty()) {
    c.elements = total;
    check_closing_again(c, t);
  }
  if (past_limit)
    find_limit_again(c, t, first, new_last,
                     static_cast<long>(now.elements) - static_cast<long>(old.elements));
  return true;
}

}  // namespace

bool may_check_alone(const check_result& check, const text_lines& t, size_t first, size_t old_last,
                     check_change* change) {
  change->where = part_of(check, first, old_last);
  change->first = first;
  change->old_last = old_last;
  line_counts old;
  bool alone = change->where == table_part::body
                   ? plain_body_lines(t, first, old_last, &old)
                   : change->where != table_part::other &&
                         plain_outer_lines(t, first, old_last, change->where);
  change->elements = old.elements;
  change->markers = old.markers;
  return alone;
}

bool check_again(check_result& check, const text_lines& t, const check_change& change,
                 size_t new_last) {
  line_counts old{change.elements, change.markers};
  switch (change.where) {
    case table_part::body:
      return check_body_again(check, t, change.first, change.old_last, old, new_last);
    case table_part::preamble:
      return check_preamble_again(check, t, change.first, change.old_last, new_last);
    case table_part::closing:
      return check_closing_part_again(check, t, change.first, change.old_last, new_last);
    case table_part::other:
      break;
  }
  return false;
}

}  // namespace vardeln
