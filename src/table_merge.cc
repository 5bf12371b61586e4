#include "table_merge.h"

#include <map>
#include <set>
#include <vector>

#include "merge3.h"
#include "sort_table.h"
#include "table_check.h"
#include "table_grammar.h"

namespace vardeln {

namespace {

using units = std::vector<std::string_view>;

// The lines of a text, each with its line end; the last may lack one.
units lines_of(std::string_view text) {
  units lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// A table in its sorted form, cut into the preamble's lines, up to and
// including the start marker line, and its entries: each element line with
// the comment lines in front of it, by key.
struct cut_table {
  units preamble;
  std::map<std::string_view, units> entries;
};

cut_table cut(std::string_view sorted) {
  cut_table t;
  units lines = lines_of(sorted);
  size_t i = 0;
  while (i < lines.size() && !is_start_marker(lines[i])) t.preamble.push_back(lines[i++]);
  if (i < lines.size()) t.preamble.push_back(lines[i++]);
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

struct writer {
  std::string text;
  size_t conflicts = 0;
  size_t elements = 0;  // element lines written
  std::string open, middle, close;
  bool count_elements = false;

  void add(const units& u) {
    for (std::string_view s : u) {
      text += s;
      if (count_elements) elements++;
    }
  }
  void add(const std::vector<merge_part>& parts) {
    for (const merge_part& p : parts) {
      if (!p.conflict) {
        add(p.merged);
        continue;
      }
      conflicts++;
      text += open;
      add(p.ours);
      text += middle;
      add(p.theirs);
      text += close;
    }
  }
};

writer make_writer(size_t marker_size, std::string_view eol) {
  writer w;
  w.open = std::string(marker_size, '<') + " ours" + std::string(eol);
  w.middle = std::string(marker_size, '=') + std::string(eol);
  w.close = std::string(marker_size, '>') + " theirs" + std::string(eol);
  return w;
}

// Whether sorting would lose or cut anything of the version; sets *sorted to
// its sorted form, from the same reading, where it would not.
bool sorts_whole(std::string_view version, std::string* sorted) {
  table_check check = check_table(version, sorted);
  if (check.findings.empty()) sorted->assign(version);
  return !drops_content(check) && check.elements <= static_cast<size_t>(TABLE_LIMIT) &&
         check.conflict_markers.empty();
}

}  // namespace

table_merge merge_tables(const std::string_view (&versions)[3], size_t marker_size) {
  table_merge result;
  std::string sorted[3];
  bool whole = true;
  for (int v = 0; v < 3 && whole; v++) whole = sorts_whole(versions[v], &sorted[v]);
  if (!whole) {
    // A table's line ends are CR LF; a file that has none keeps LF.
    std::string_view eol = versions[OURS].find("\r\n") == std::string_view::npos ? "\n" : "\r\n";
    writer w = make_writer(marker_size, eol);
    w.add(merge3(lines_of(versions[BASE]), lines_of(versions[OURS]), lines_of(versions[THEIRS])));
    result.text = std::move(w.text);
    result.conflicts = w.conflicts;
    result.by_lines = true;
    return result;
  }
  cut_table cuts[3];
  for (int v = 0; v < 3; v++) cuts[v] = cut(sorted[v]);
  writer w = make_writer(marker_size, "\r\n");
  w.add(merge3(cuts[BASE].preamble, cuts[OURS].preamble, cuts[THEIRS].preamble));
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
  std::string trailer = std::string(COUNT_LINE_HEAD) + std::to_string(w.elements) +
                        std::string(COUNT_LINE_TAIL) + std::string(END_LINE);
  for (char c : trailer) w.text += c == '\n' ? "\r\n" : std::string(1, c);
  result.conflicts = w.conflicts;
  // A clean merge is in its sorted form by construction; sorting it once
  // more makes sure of it.
  result.text = w.conflicts == 0 ? sort_bytes(w.text, 0).text : std::move(w.text);
  return result;
}

}  // namespace vardeln
