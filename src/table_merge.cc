#include "table_merge.h"

#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include "line_diff.h"
#include "merge3.h"
#include "sort_table.h"
#include "table_check.h"
#include "table_grammar.h"

namespace vardeln {

namespace {

using units = std::vector<std::string_view>;

// A table in its sorted form, cut into the preamble's lines, the start
// marker line, and its entries: each element line with the comment lines
// in front of it, by key. An empty text cuts into nothing.
struct cut_table {
  units preamble, start;
  std::map<std::string_view, units> entries;
};

cut_table cut(std::string_view sorted) {
  cut_table t;
  units lines = lines_of(sorted);
  size_t i = 0;
  while (i < lines.size() && !is_start_marker(lines[i])) t.preamble.push_back(lines[i++]);
  if (i < lines.size()) t.start.push_back(lines[i++]);
  // The sorted form ends with the count line and the end marker line.
  size_t body_end = lines.size() >= i + 2 ? lines.size() - 2 : i;
  std::string_view key;  // a blank element line keeps the key of the one before
  const char* entry = nullptr;
  for (; i < body_end; i++) {
    if (entry == nullptr) entry = lines[i].data();
    if (is_comment(lines[i])) continue;
    std::string_view word = first_word(lines[i]);
    if (!word.empty()) key = word;
    const char* end = lines[i].data() + lines[i].size();
    t.entries[key].push_back({entry, static_cast<size_t>(end - entry)});
    entry = nullptr;
  }
  return t;
}

// Writes merged parts, with git's markers around each conflict; a marker
// always begins a line.
struct writer {
  std::string text;
  size_t conflicts = 0;
  size_t elements = 0;  // entries written
  bool count_elements = false;
  const merge_style& style;
  std::string eol;

  void add(const units& u) {
    for (std::string_view s : u) text += s;
    if (count_elements) elements += u.size();
  }
  void marker(char c, const std::string& label) {
    if (!text.empty() && text.back() != '\n') text += eol;
    text.append(style.marker_size, c);
    if (!label.empty()) text += " " + label;
    text += eol;
  }
  void add(const std::vector<merge_part>& merged) {
    const std::vector<merge_part>& parts = style.diff3 ? merged : narrow_conflicts(merged);
    for (const merge_part& p : parts) {
      if (!p.conflict) {
        add(p.merged);
        continue;
      }
      conflicts++;
      marker('<', style.ours);
      add(p.ours);
      if (style.diff3) {
        marker('|', style.base);
        add(p.base);
      }
      marker('=', "");
      add(p.theirs);
      marker('>', style.theirs);
    }
  }
};

// Whether sorting would lose or cut anything of the version, or it is no
// table; sets *sorted to its sorted form, from the same reading, where it
// is one that sorts whole.
bool sorts_whole(std::string_view version, std::string* sorted, bool* is_table) {
  table_check check = check_table(version, sorted);
  *is_table = check.has_table;
  if (check.findings.empty()) sorted->assign(version);
  return check.has_table && !drops_content(check) &&
         check.elements <= static_cast<size_t>(TABLE_LIMIT) && check.conflict_markers.empty();
}

table_merge merge_by_key(const std::string (&sorted)[3], const merge_style& style) {
  cut_table cuts[3];
  for (int v = 0; v < 3; v++) cuts[v] = cut(sorted[v]);
  writer w{{}, 0, 0, false, style, "\r\n"};
  w.add(merge3(cuts[BASE].preamble, cuts[OURS].preamble, cuts[THEIRS].preamble));
  w.add(merge3(cuts[BASE].start, cuts[OURS].start, cuts[THEIRS].start));
  std::set<std::string_view> keys;
  for (const cut_table& c : cuts)
    for (const auto& e : c.entries) keys.insert(e.first);
  static const units none;
  auto entries_of = [&](int v, std::string_view key) -> const units& {
    auto it = cuts[v].entries.find(key);
    return it == cuts[v].entries.end() ? none : it->second;
  };
  w.count_elements = true;
  for (std::string_view key : keys)
    w.add(merge3(entries_of(BASE, key), entries_of(OURS, key), entries_of(THEIRS, key)));
  std::string closing = std::string(COUNT_LINE_HEAD) + std::to_string(w.elements) +
                        std::string(COUNT_LINE_TAIL) + std::string(END_LINE);
  for (char c : closing) w.text += c == '\n' ? "\r\n" : std::string(1, c);
  table_merge result;
  result.conflicts = w.conflicts;
  result.elements = w.elements;
  // A clean merge is in its sorted form by construction; sorting it once
  // more makes sure of it. One of more element lines than a table may hold
  // would have its end marker replaced by the limit line, and a merge that
  // git commits must end as a table does.
  bool resort = w.conflicts == 0 && w.elements <= static_cast<size_t>(TABLE_LIMIT);
  result.text = resort ? sort_bytes(w.text, 0).text : std::move(w.text);
  return result;
}

}  // namespace

table_merge merge_lines(const std::string_view (&versions)[3], const merge_style& style) {
  // A table's line ends are CR LF; where neither side has any, LF.
  bool crlf = versions[OURS].find("\r\n") != std::string_view::npos ||
              versions[THEIRS].find("\r\n") != std::string_view::npos;
  writer w{{}, 0, 0, false, style, crlf ? "\r\n" : "\n"};
  w.add(merge3(lines_of(versions[BASE]), lines_of(versions[OURS]), lines_of(versions[THEIRS])));
  table_merge result;
  result.text = std::move(w.text);
  result.conflicts = w.conflicts;
  result.by_lines = line_merge_reason::unsortable;
  return result;
}

table_merge merge_tables(const std::string_view (&versions)[3], const merge_style& style) {
  std::string sorted[3];
  for (int v = 0; v < 3; v++) {
    // Both branches added the table: its base is nothing.
    if (v == BASE && versions[BASE].empty()) continue;
    bool is_table = false;
    if (!sorts_whole(versions[v], &sorted[v], &is_table)) {
      table_merge m = merge_lines(versions, style);
      m.by_lines = is_table ? line_merge_reason::unsortable : line_merge_reason::no_table;
      return m;
    }
  }
  try {
    return merge_by_key(sorted, style);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    table_merge m = merge_lines(versions, style);
    m.by_lines = line_merge_reason::failed;
    return m;
  }
}

}  // namespace vardeln
