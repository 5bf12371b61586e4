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
#include "table_reading.h"

namespace vardeln {

namespace {

using units = std::vector<std::string_view>;

// A table as read, cut into the preamble's lines, the start marker line,
// and its entries: each element line with the comment lines in front of
// it, by key, in file order, which is their sorted order within a key. A
// version that is no table, an empty base, cuts into nothing.
struct cut_table {
  units preamble, start;
  std::map<std::string_view, units> entries;
};

cut_table cut(const table_reading& t) {
  cut_table c;
  if (!t.has_table) return c;
  c.preamble = lines_of(preamble_of(t));
  c.start.push_back(c.preamble.back());
  c.preamble.pop_back();
  const char* text = t.reader.data;
  for (uint32_t i = 0; i < element_count(t.list); i++) {
    uint64_t begin = span_begin(t.list, i);
    c.entries[element_key(t.list, text, i)].emplace_back(
        text + begin, static_cast<size_t>(span_end(t.list, i) - begin));
  }
  return c;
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

// Whether the version is a table that sorting takes whole: it drops
// nothing, holds no conflict markers and no more element lines than a
// table may.
bool sorts_whole(const table_check& check) {
  return check.has_table && !drops_content(check) &&
         check.elements <= static_cast<size_t>(TABLE_LIMIT) && check.conflict_markers.empty();
}

// Merges the versions key by key, from their readings, as DOS text. The
// keys come in byte order and each key's entries in the order the merge
// gives them, so that a clean merge is in its sorted form as it is made.
table_merge merge_by_key(const table_reading (&readings)[3], const merge_style& style) {
  cut_table cuts[3];
  for (int v = 0; v < 3; v++) cuts[v] = cut(readings[v]);
  writer w{{}, 0, 0, false, style, "\n"};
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
  table_merge result;
  result.conflicts = w.conflicts;
  result.elements = w.elements;
  output out;
  open_output(out, &result.text);
  put_dos(out, w.text);
  // A merge that git commits ends as a table does, even one of more
  // element lines than a table may hold, whose sorted form would not.
  write_closing_lines(w.elements, false, out);
  flush(out);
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
  table_reading readings[3];
  for (int v = 0; v < 3; v++) {
    read_table(versions[v], readings[v]);
    // Both branches added the table: its base is nothing.
    if (v == BASE && versions[BASE].empty()) continue;
    table_check check = check_table(versions[v], readings[v]);
    if (!sorts_whole(check)) {
      table_merge m = merge_lines(versions, style);
      m.by_lines = check.has_table ? line_merge_reason::unsortable : line_merge_reason::no_table;
      return m;
    }
  }
  try {
    return merge_by_key(readings, style);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    table_merge m = merge_lines(versions, style);
    m.by_lines = line_merge_reason::failed;
    return m;
  }
}

}  // namespace vardeln
