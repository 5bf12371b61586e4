#include "merge/table_merge.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "check/refusal.h"
#include "check/table_check.h"
#include "diff/line_diff.h"
#include "merge/merge3.h"
#include "table/sort_table.h"
#include "table/table_grammar.h"
#include "table/table_reading.h"

namespace vardeln {

namespace {

// A table as read, cut into the preamble's lines, the start marker line,
// and its entries: each element line with the comment lines in front of
// it, by key, in file order, which is their sorted order within a key. A
// version that is no table, an empty base, cuts into nothing.
struct cut_table {
  line_list preamble, start;
  std::map<std::string_view, line_list> entries;
  line_list body;                      // the same entries in file order
  std::vector<std::string_view> keys;  // the key of each of them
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
    std::string_view entry(text + begin, static_cast<size_t>(span_end(t.list, i) - begin));
    std::string_view key = element_key(t.list, text, i);
    c.entries[key].push_back(entry);
    c.body.push_back(entry);
    c.keys.push_back(key);
  }
  return c;
}

// What a side did with an entry of the base, as the diff of its entries
// against the base's tells: kept it (where it was, or moved, as the same
// bytes elsewhere), deleted it, or changed it into the side's entries in
// into, those it wrote where the entry stood, whatever their keys.
struct fate {
  enum { kept, deleted, changed } what = kept;
  std::vector<size_t> into;
};

std::vector<fate> fates_of(const line_list& base, const line_list& side, diff_algorithm algorithm) {
  std::vector<long> kept = kept_lines(base, side, algorithm);
  std::vector<bool> taken(side.size(), false);
  for (long k : kept)
    if (k >= 0) taken[static_cast<size_t>(k)] = true;
  // An entry the diff does not keep but the side holds elsewhere, not
  // kept there, was moved.
  std::unordered_map<std::string_view, std::vector<size_t>> elsewhere;
  for (size_t j = side.size(); j-- > 0;)
    if (!taken[j]) elsewhere[side[j]].push_back(j);
  std::vector<fate> fates(base.size());
  std::vector<bool> moved(base.size(), false);
  bool moves = false;
  for (size_t i = 0; i < base.size(); i++) {
    auto it = elsewhere.find(base[i]);
    if (kept[i] >= 0 || it == elsewhere.end() || it->second.empty()) continue;
    taken[it->second.back()] = moved[i] = moves = true;
    it->second.pop_back();
  }
  // Each run of base entries that the diff does not keep stands where the
  // side's new entries between the same kept neighbours stand. Where the
  // side moved entries, where it wrote them tells nothing: each such base
  // entry may have become any of them.
  std::vector<size_t> written;
  for (size_t j = 0; j < side.size(); j++)
    if (!taken[j]) written.push_back(j);
  size_t next = 0;  // the side's entry after the last kept one
  for (size_t i = 0; i < base.size();) {
    if (kept[i] >= 0) {
      next = static_cast<size_t>(kept[i]) + 1;
      i++;
      continue;
    }
    size_t end = i;
    while (end < base.size() && kept[end] < 0) end++;
    size_t stop = end < base.size() ? static_cast<size_t>(kept[end]) : side.size();
    std::vector<size_t> into;
    if (moves) {
      into = written;
    } else {
      for (size_t j = next; j < stop; j++)
        if (!taken[j]) into.push_back(j);
    }
    for (; i < end; i++)
      if (!moved[i]) fates[i] = {into.empty() ? fate::deleted : fate::changed, into};
  }
  return fates;
}

// Whether two sides did the same with a base entry: both deleted it, or
// both wrote the same entries where it stood.
bool same_fate(const fate& o, const line_list& ours, const fate& t, const line_list& theirs) {
  if (o.what != t.what || o.into.size() != t.into.size()) return false;
  for (size_t x = 0; x < o.into.size(); x++)
    if (ours[o.into[x]] != theirs[t.into[x]]) return false;
  return true;
}

// The base entries that both sides changed or deleted, and not alike: their
// keys, whose merges must conflict, and the first of them whose change
// reaches other keys, which the merge of its own key cannot show.
struct changed_apart {
  std::set<std::string_view> keys;
  std::string_view across;
};

changed_apart changed_by_both(const cut_table (&cuts)[3], diff_algorithm algorithm) {
  changed_apart apart;
  const line_list& base = cuts[BASE].body;
  std::vector<fate> o = fates_of(base, cuts[OURS].body, algorithm);
  std::vector<fate> t = fates_of(base, cuts[THEIRS].body, algorithm);
  auto leaves = [&](const fate& f, const cut_table& side, std::string_view key) {
    for (size_t j : f.into)
      if (side.keys[j] != key) return true;
    return false;
  };
  for (size_t i = 0; i < base.size(); i++) {
    if (o[i].what == fate::kept || t[i].what == fate::kept ||
        same_fate(o[i], cuts[OURS].body, t[i], cuts[THEIRS].body))
      continue;
    std::string_view key = cuts[BASE].keys[i];
    if (apart.across.empty() && (leaves(o[i], cuts[OURS], key) || leaves(t[i], cuts[THEIRS], key)))
      apart.across = base[i];
    apart.keys.insert(key);
  }
  return apart;
}

// 1 where the line ends in CR LF, 0 where it ends otherwise, -1 where the
// lines tell nothing: a last line without a newline tells by the line
// before it. This is how git's merge tells the line end of its markers.
int crlf_at(const line_list& lines, size_t i) {
  auto crlf = [](std::string_view l) { return l.size() > 1 && l[l.size() - 2] == '\r'; };
  if (lines.empty()) return -1;
  if (i + 1 < lines.size() || lines[i].back() == '\n') return crlf(lines[i]);
  return i == 0 ? -1 : crlf(lines[i - 1]);
}

// Writes merged parts, with git's markers around each conflict; a marker
// always begins a line.
struct writer {
  writer(const merge_style& s, const line_list* versions_lines) : style(s), lines(versions_lines) {}
  std::string text;
  size_t conflicts = 0;
  size_t elements = 0;  // entries written
  bool count_elements = false;
  const merge_style& style;
  std::string eol = "\n";
  // For a merge of lines, the versions' lines: each conflict's markers then
  // end as the lines before it on both sides do, where both agree on CR LF
  // and the base's first line does too, as git decides it.
  const line_list* lines = nullptr;

  void add(const line_list& u, unit_run r) {
    for (size_t x = r.from; x < r.to; x++) text += u[x];
    if (count_elements) elements += r.size();
  }
  void marker(char c, const std::string* label) {
    if (!text.empty() && text.back() != '\n') text += eol;
    text.append(style.marker_size, c);
    // An empty label is written as git writes it, after its blank.
    if (label != nullptr) text += " " + *label;
    text += eol;
  }
  void add(const std::vector<merge_part>& merged, const merge_inputs& in) {
    std::vector<merge_part> shown;
    auto keep = [&](const merge_part& p) { shown.push_back(p); };
    if (!style.diff3) {
      narrow_conflicts(merged, in, style.joining, keep);
    } else if (style.zealous) {
      trim_conflicts(merged, in, keep);
    } else {
      shown = merged;
    }
    make_room(shown, in);
    for (const merge_part& p : shown) add(p, in);
  }

  // Room for the parts' bytes in one allocation, markers counted at their
  // longest, so that the text of a large merge is not copied as it grows.
  void make_room(const std::vector<merge_part>& parts, const merge_inputs& in) {
    size_t need = text.size();
    auto bytes_of = [&](const line_list& u, unit_run r) {
      for (size_t x = r.from; x < r.to; x++) need += u[x].size();
    };
    size_t label = std::max({style.ours.size(), style.base.size(), style.theirs.size()});
    for (const merge_part& p : parts) {
      if (!p.conflict()) {
        bytes_of(merged_units(p, in), merged_run(p));
        continue;
      }
      bytes_of(in.ours, p.ours);
      bytes_of(in.theirs, p.theirs);
      if (style.diff3) bytes_of(in.base, p.base);
      need += 4 * (style.marker_size + label + 5);
    }
    if (need > text.capacity()) text.reserve(std::max(need, 2 * text.capacity()));
  }

  void add(const merge_part& p, const merge_inputs& in) {
    if (!p.conflict()) {
      add(merged_units(p, in), merged_run(p));
      return;
    }
    conflicts++;
    if (lines != nullptr) {
      int cr = crlf_at(lines[OURS], p.ours.from > 0 ? p.ours.from - 1 : 0);
      if (cr != 0) cr = crlf_at(lines[THEIRS], p.theirs.from > 0 ? p.theirs.from - 1 : 0);
      if (cr != 0) cr = crlf_at(lines[BASE], 0);
      eol = cr > 0 ? "\r\n" : "\n";
    }
    marker('<', &style.ours);
    add(in.ours, p.ours);
    if (style.diff3) {
      marker('|', &style.base);
      add(in.base, p.base);
    }
    marker('=', nullptr);
    add(in.theirs, p.theirs);
    marker('>', &style.theirs);
  }

  void merge(const line_list& base, const line_list& ours, const line_list& theirs) {
    merge_inputs in{base, ours, theirs, style.algorithm};
    add(merge3(in), in);
  }
};

// How often each entry is held by a list of them.
using tally = std::unordered_map<std::string_view, size_t>;
using projection = std::string_view (*)(std::string_view);

tally tally_of(const line_list& u, projection as) {
  tally t;
  for (std::string_view e : u) t[as(e)]++;
  return t;
}

std::string_view whole(std::string_view entry) { return entry; }

// An entry's element line, without the comment lines in front of it.
std::string_view element_line(std::string_view entry) {
  size_t body = entry.size() - (!entry.empty() && entry.back() == '\n' ? 1 : 0);
  size_t nl = body == 0 ? std::string_view::npos : entry.rfind('\n', body - 1);
  return nl == std::string_view::npos ? entry : entry.substr(nl + 1);
}

size_t count_in(const tally& t, std::string_view e) {
  auto it = t.find(e);
  return it == t.end() ? 0 : it->second;
}

// Whether a clean merge of one key's entries can be proved from the
// versions: each entry is there as often as the side that changed how often
// it is held has it, or both sides where they agree. So what both kept is
// there, what a side added is there once, and a side's deletion is not
// undone by the other side's moving the entry. Where both sides changed its
// count differently, nothing can be proved. The same holds of element lines
// apart from their comments: one that both sides added, each with other
// comments above it, is there once.
bool counts_hold(const std::vector<merge_part>& parts, const merge_inputs& in, projection as) {
  tally merged;
  for (const merge_part& p : parts) {
    const line_list& u = merged_units(p, in);
    for (size_t x = merged_run(p).from; x < merged_run(p).to; x++) merged[as(u[x])]++;
  }
  tally b = tally_of(in.base, as), o = tally_of(in.ours, as), t = tally_of(in.theirs, as);
  for (const tally* each : {&b, &o, &t, &merged})
    for (const auto& [e, n] : *each) {
      size_t in_b = count_in(b, e), in_o = count_in(o, e), in_t = count_in(t, e);
      size_t want = in_o == in_b ? in_t : in_o;
      if (in_o != in_b && in_t != in_b && in_o != in_t) return false;
      if (count_in(merged, e) != want) return false;
    }
  return true;
}

// One key's entries merged: a side's changes, or, where the merge cannot be
// proved, the key's entries on each side as one conflict. Where a side left
// the key as it was, or both changed it alike, the merge is that side's
// entries as they are, and there is nothing to prove.
std::vector<merge_part> merge_key(const merge_inputs& in) {
  std::vector<merge_part> parts = merge3(in);
  // A conflict whose sides hold the same entries is shown as that change,
  // clean, unless the base is shown too: so it is proved as clean.
  std::vector<merge_part> shown = parts;
  bool clean = true;
  for (merge_part& p : shown) {
    if (!p.conflict()) continue;
    if (!std::equal(in.ours.begin() + static_cast<long>(p.ours.from),
                    in.ours.begin() + static_cast<long>(p.ours.to),
                    in.theirs.begin() + static_cast<long>(p.theirs.from),
                    in.theirs.begin() + static_cast<long>(p.theirs.to))) {
      clean = false;
      break;
    }
    p.kind = part_kind::ours;
  }
  bool one_side = in.ours == in.base || in.theirs == in.base || in.ours == in.theirs;
  if (!clean || one_side || (counts_hold(shown, in, whole) && counts_hold(shown, in, element_line)))
    return parts;
  merge_part conflict;
  conflict.kind = part_kind::conflict;
  conflict.ours = {0, in.ours.size()};
  conflict.base = {0, in.base.size()};
  conflict.theirs = {0, in.theirs.size()};
  return {conflict};
}

// Whether the version is a table that sorting takes whole: it drops
// nothing, holds no conflict markers and no more element lines than a
// table may.

// What keeps a version from a merge by key, as the merge says it.
std::string version_unsortable(unsortable reason, const check_result& check) {
  switch (reason) {
    case unsortable::no_table:
      return " is no table";
    case unsortable::too_long:
      return " has " + std::to_string(check.elements) + " element lines, more than " +
             std::to_string(TABLE_LIMIT);
    case unsortable::conflict_markers:
      return " holds conflict markers";
    case unsortable::drops_lines:
      return " holds what sorting would drop";
    case unsortable::none:
      break;
  }
  return {};
}

// Merges the versions key by key, from their readings, as DOS text. The
// keys come in byte order and each key's entries in the order the merge
// gives them, so that a clean merge is in its sorted form as it is made.
merge_result merge_by_key(const table_reading (&readings)[3], const merge_style& style) {
  cut_table cuts[3];
  for (int v = 0; v < 3; v++) cuts[v] = cut(readings[v]);
  merge_result result;
  // An entry that both sides changed otherwise is a conflict. Its key's
  // merge shows one where the change stays within the key; where it does
  // not, or the key merges clean all the same, only a merge of lines can.
  changed_apart apart = changed_by_both(cuts, style.algorithm);
  auto by_lines = [&](std::string_view entry) {
    std::string_view line = element_line(entry);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    result.by_lines = line_merge_reason::entry_conflict;
    result.why = "ours and theirs both changed '" + std::string(line) + "', each otherwise";
    return result;
  };
  if (!apart.across.empty()) return by_lines(apart.across);
  writer w(style, nullptr);
  w.merge(cuts[BASE].preamble, cuts[OURS].preamble, cuts[THEIRS].preamble);
  w.merge(cuts[BASE].start, cuts[OURS].start, cuts[THEIRS].start);
  std::set<std::string_view> keys;
  for (const cut_table& c : cuts)
    for (const auto& e : c.entries) keys.insert(e.first);
  static const line_list none;
  auto entries_of = [&](int v, std::string_view key) -> const line_list& {
    auto it = cuts[v].entries.find(key);
    return it == cuts[v].entries.end() ? none : it->second;
  };
  w.count_elements = true;
  for (std::string_view key : keys) {
    merge_inputs in{entries_of(BASE, key), entries_of(OURS, key), entries_of(THEIRS, key),
                    style.algorithm};
    std::vector<merge_part> parts = merge_key(in);
    if (apart.keys.count(key) != 0 &&
        std::none_of(parts.begin(), parts.end(), [](const merge_part& p) { return p.conflict(); }))
      return by_lines(in.base.front());
    w.add(parts, in);
  }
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

// The versions as messages name them.
const char* const VERSION_NAMES[] = {"the base", "ours", "theirs"};

// Whether git takes the bytes for binary: a NUL among the first 8000.
bool is_binary(std::string_view bytes) {
  return bytes.substr(0, 8000).find('\0') != std::string_view::npos;
}

// Whether a version is a table whose count line, where it has one, counts
// its element lines.
bool counted_right(std::string_view version) {
  check_result check = check_table(version);
  return check.has_table && check.miscounted_line == 0 && check.conflict_markers.empty();
}

// A clean merge of lines whose count line says another count than its
// table has: each side added or took out lines the other did not see.
// Where both sides counted right, the count is mended, as either side
// would have written it; where one did, the wrong count is the other
// side's, and the merge is not to be committed unseen. Where neither did,
// it is as both sides left it.
void mend_count(const std::string_view (&versions)[3], const check_result& check,
                merge_result& result) {
  bool ours = counted_right(versions[OURS]), theirs = counted_right(versions[THEIRS]);
  if (!ours && !theirs) return;
  if (!ours || !theirs) {
    for (const finding& f : check.findings)
      if (f.line == check.miscounted_line) result.miscount = f.what;
    return;
  }
  size_t at = 0;
  for (size_t line = 1; line < check.miscounted_line; line++) at = result.text.find('\n', at) + 1;
  size_t digits = at + COUNT_LINE_HEAD.size();
  size_t end = result.text.find(' ', digits);
  result.text.replace(digits, end - digits, std::to_string(check.elements));
}

}  // namespace

merge_result merge_lines(const std::string_view (&versions)[3], const merge_style& style,
                         const std::function<void()>& base_done) {
  merge_result result;
  {
    line_list lines[3];
    for (int v = 0; v < 3; v++) lines[v] = lines_of(versions[v]);
    writer w(style, lines);
    w.merge(lines[BASE], lines[OURS], lines[THEIRS]);
    result.text = std::move(w.text);
    result.conflicts = w.conflicts;
  }
  result.by_lines = line_merge_reason::unsortable;
  // git commits a clean merge: one of more element lines than a table may
  // hold must be told, as the merge by key tells it, and so must one whose
  // count line is wrong. One with conflicts is not committed anyway. The
  // check reads the merge into a table of its own: the base is let go
  // first, so that no more than three files' bytes are held at once.
  if (result.conflicts == 0) {
    if (base_done) base_done();
    // Most files merged by lines are no tables: the search for a start
    // marker tells them, without a reading or the check of every line.
    if (!holds_start_marker(result.text)) return result;
    table_reading merged;
    read_table(result.text, merged);
    check_result check = check_table(result.text, merged);
    result.elements = check.elements;
    if (check.miscounted_line != 0) mend_count(versions, check, result);
  }
  return result;
}

merge_result merge_tables(const std::string_view (&versions)[3], const merge_style& asked,
                          const std::function<void()>& base_done) {
  merge_result result;
  for (std::string_view v : versions)
    if (is_binary(v)) {
      result.binary = true;
      result.text = std::string(versions[OURS]);
      return result;
    }
  // Markers as long as asked, up to the most that is written; where a
  // version is a table, no shorter than a later run would take for a
  // marker rather than an element line. A file that is no table gets the
  // size git would write.
  merge_style style = asked;
  style.marker_size = std::min(asked.marker_size, MAX_MARKER_SIZE);
  bool table = false;
  // A line merge is made once the readings are freed, and so is one made
  // after the merge by key failed, once the handler is left.
  line_merge_reason by_lines = line_merge_reason::none;
  std::string why;
  {
    table_reading readings[3];
    for (int v = 0; v < 3; v++) {
      if (by_lines != line_merge_reason::none) {
        table = table || holds_start_marker(versions[v]);
        continue;
      }
      // Both branches added the table: its base is nothing.
      if (v == BASE && versions[BASE].empty()) {
        read_table(versions[v], readings[v]);
        continue;
      }
      // Most files that git hands the driver are no tables, and are told
      // without a reading.
      check_result check;
      if (holds_start_marker(versions[v])) {
        read_table(versions[v], readings[v]);
        check = check_table(versions[v], readings[v]);
      }
      table = table || check.has_table;
      unsortable reason = why_unsortable(check, false);
      if (reason == unsortable::none) continue;
      by_lines = check.has_table ? line_merge_reason::unsortable : line_merge_reason::no_table;
      why = std::string(VERSION_NAMES[v]) + version_unsortable(reason, check);
    }
    if (table) style.marker_size = std::max(style.marker_size, MIN_MARKER_SIZE);
    if (by_lines == line_merge_reason::none) {
      try {
        result = merge_by_key(readings, style);
        result.marker_size = style.marker_size;
        if (result.by_lines == line_merge_reason::none) return result;
        by_lines = result.by_lines;
        why = std::move(result.why);
      } catch (const std::bad_alloc&) {
        by_lines = line_merge_reason::failed;
        why = "out of memory";
      } catch (const std::exception& e) {
        by_lines = line_merge_reason::failed;
        why = e.what();
      }
    }
  }
  result = merge_lines(versions, style, base_done);
  result.by_lines = by_lines;
  result.why = std::move(why);
  result.marker_size = style.marker_size;
  return result;
}

}  // namespace vardeln
