/*
 * Answers a client's questions about a table's keys by scanning the text afresh, with nothing kept
 * between calls. Every entry point but put_workspace_symbols first has outline_of walk the lines
 * once, noting the marker lines, the element lines and the groups of comments; the rest is turning
 * those into JSON or a list of keys. The outline's keys and lines are views into the text passed
 * in, so that text must outlive the outline. keys_of_table copies its keys, so its result can be
 * kept and later handed to put_workspace_symbols.
 */
#include "lsp/lsp_outline.h"

#include <vector>

#include "check/refusal.h"
#include "check/table_check.h"
#include "diff/file_uri.h"
#include "lsp/lsp_messages.h"
#include "table/sort_table.h"
#include "table/table_grammar.h"

namespace vardeln {

namespace {

// An element line of the body, with the comment lines in front of it.
struct entry {
  size_t group_line, line;  // the first comment's line and its own
  std::string_view key;
  // Kept as an offset because position_at turns offsets, not views, into a client's line and
  // character.
  size_t key_at;  // the key's offset in the text
};

// The text's lines as the client counts them, and the parts of its table.
struct outline {
  document_lines lines;
  // While this is false, start is merely the last line looked at and end is 0, so test it before
  // using either.
  bool has_table = false;
  size_t start = 0, end = 0;  // the marker lines; end is the last line without an end marker
  std::vector<entry> entries;
  std::vector<std::pair<size_t, size_t>> comment_groups;  // first and last line
};

std::string_view line_text(const document_lines& l, size_t n) {
  size_t from = l.starts[n], to = n + 1 < l.starts.size() ? l.starts[n + 1] : l.text.size();
  std::string_view s = l.text.piece(from, to);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

outline outline_of(std::string_view text) {
  outline o;
  o.lines = lines_of_document(text);
  size_t count = o.lines.starts.size();
  for (size_t n = 0; n < count; n++) {
    std::string_view line = line_text(o.lines, n);
    if (!o.has_table) {
      o.has_table = is_start_marker(line);
      o.start = n;
      continue;
    }
    o.end = n;
    if (is_end_marker(line)) break;
    if (is_comment(line)) {
      if (!o.comment_groups.empty() && o.comment_groups.back().second + 1 == n)
        o.comment_groups.back().second = n;
      else
        o.comment_groups.emplace_back(n, n);
      continue;
    }
    std::string_view key = first_word(line);
    // Blank lines and conflict markers make no entry, and one standing between a comment and an
    // element line keeps the two apart.
    if (key.empty() || is_conflict_marker(line)) continue;
    size_t group = n;
    if (!o.comment_groups.empty() && o.comment_groups.back().second + 1 == n)
      group = o.comment_groups.back().first;
    // The subtraction holds only while key is a view into text itself, so no step before it may
    // copy the line.
    o.entries.push_back({group, n, key, static_cast<size_t>(key.data() - text.data())});
  }
  return o;
}

// Whether text holds word, letters of either case alike in both: a query
// comes as the user types it.
bool contains_folded(std::string_view text, std::string_view word) {
  // The bound keeps text[at + i] inside the text, and a word longer than the text never enters the
  // loop.
  for (size_t at = 0; at + word.size() <= text.size(); at++) {
    size_t i = 0;
    while (i < word.size() && same_letter(static_cast<unsigned char>(text[at + i]),
                                          static_cast<unsigned char>(word[i])))
      i++;
    if (i == word.size()) return true;
  }
  return false;
}

lsp_range key_range(const outline& o, const entry& e, position_encoding enc) {
  return {position_at(o.lines, e.key_at, enc), position_at(o.lines, e.key_at + e.key.size(), enc)};
}

// The comments in front of an entry, each without its ';', one after the
// other.
std::string comments_of(const outline& o, const entry& e) {
  std::string detail;
  // Each line from group_line up to the element is a comment, so it has a first character for
  // substr to drop; where the two are equal, the detail stays empty.
  for (size_t n = e.group_line; n < e.line; n++) {
    std::string_view c = line_text(o.lines, n).substr(1);
    while (!c.empty() && is_blank(static_cast<unsigned char>(c.front()))) c.remove_prefix(1);
    if (!detail.empty()) detail += " / ";
    detail.append(c);
  }
  return detail;
}

// Drops a range of one line or a reversed one, so callers need not check. The comma test takes out
// to begin with its '['.
void put_fold(std::string& out, size_t first, size_t last, const char* kind) {
  if (last <= first) return;
  if (out.size() > 1) out += ',';
  out += "{\"startLine\":" + std::to_string(first) + ",\"endLine\":" + std::to_string(last);
  if (kind != nullptr) out += std::string(",\"kind\":\"") + kind + "\"";
  out += '}';
}

}  // namespace

std::string document_symbols_json(std::string_view text, std::string_view uri, bool tree,
                                  position_encoding enc) {
  outline o = outline_of(text);
  std::string out = "[";
  for (const entry& e : o.entries) {
    if (out.size() > 1) out += ',';
    // Runs from the first comment's start to the end of the element line's text, so that the key's
    // own range always lies inside it.
    lsp_range whole{
        {static_cast<uint32_t>(e.group_line), 0},
        position_at(o.lines, o.lines.starts[e.line] + line_text(o.lines, e.line).size(), enc)};
    out += "{\"name\":";
    put_json_string(out, e.key);
    out += ",\"kind\":20,";  // SymbolKind.Key
    if (tree) {
      out += "\"detail\":";
      put_json_string(out, comments_of(o, e));
      out += ",\"range\":";
      put_range(out, whole);
      out += ",\"selectionRange\":";
      put_range(out, key_range(o, e, enc));
    } else {
      out += "\"location\":{\"uri\":";
      put_json_string(out, uri);
      out += ",\"range\":";
      put_range(out, whole);
      out += '}';
    }
    out += '}';
  }
  return out + "]";
}

std::vector<table_key> keys_of_table(std::string_view text, position_encoding enc) {
  outline o = outline_of(text);
  std::vector<table_key> keys;
  keys.reserve(o.entries.size());
  for (const entry& e : o.entries) keys.push_back({std::string(e.key), key_range(o, e, enc)});
  return keys;
}

// Expects out to hold at least the opening '[', and can be called for one table after another on
// the same out. The count returned never exceeds room, so a caller may subtract it without
// wrapping.
size_t put_workspace_symbols(std::string& out, const std::vector<table_key>& keys,
                             std::string_view uri, std::string_view query, size_t room) {
  size_t added = 0;
  for (const table_key& k : keys) {
    if (added == room) break;
    if (!query.empty() && !contains_folded(k.key, query)) continue;
    out += out.size() > 1 ? ",{\"name\":" : "{\"name\":";
    put_json_string(out, k.key);
    out += ",\"kind\":20,\"location\":{\"uri\":";
    put_json_string(out, uri);
    out += ",\"range\":";
    put_range(out, k.range);
    out += "}}";
    added++;
  }
  return added;
}

std::string folding_ranges_json(std::string_view text) {
  outline o = outline_of(text);
  std::string out = "[";
  if (!o.has_table) return out + "]";
  if (o.start > 0) put_fold(out, 0, o.start - 1, nullptr);
  for (const auto& [first, last] : o.comment_groups) put_fold(out, first, last, "comment");
  // Where the start marker is the last line, o.end is still 0 and put_fold drops the range.
  put_fold(out, o.start, o.end, "region");
  return out + "]";
}

std::string hover_json(std::string_view text, lsp_position at, position_encoding enc) {
  outline o = outline_of(text);
  const entry* on = nullptr;
  for (const entry& e : o.entries) {
    lsp_range r = key_range(o, e, enc);
    // Both ends count, so a cursor just behind the key's last character is still on it.
    if (e.line == at.line && r.start.character <= at.character && at.character <= r.end.character)
      on = &e;
  }
  if (on == nullptr) return "null";
  size_t same_before = 0, same = 0;
  for (const entry& e : o.entries) {
    if (e.key != on->key) continue;
    if (e.line < on->line) same_before++;
    same++;
  }
  std::string says = "key '" + std::string(on->key) + "': " + std::to_string(same) +
                     (same == 1 ? " element line has it" : " element lines have it");
  // Where sorting puts it: the same key's lines keep their order, so this is
  // the one of them as many down as it is here.
  table_reading reading;
  read_table(text, reading);
  check_result check = check_table(text, reading);
  if (why_unsortable(check, false) == unsortable::none) {
    // Needs a name of its own: lines below only views these bytes.
    std::string sorted = sort_reading(reading).text;
    document_lines lines = lines_of_document(sorted);
    size_t seen = 0;
    bool in_body = false;
    for (size_t n = 0; n < lines.starts.size(); n++) {
      std::string_view line = line_text(lines, n);
      // Lines up to the start marker are passed over, since one of the preamble may begin with the
      // same word as the key.
      if (!in_body) {
        in_body = is_start_marker(line);
        continue;
      }
      if (is_comment(line) || first_word(line) != on->key) continue;
      if (seen++ == same_before) {
        says += n == on->line ? "; it is where sorting puts it"
                              : "; sorted, it is on line " + std::to_string(n + 1);
        break;
      }
    }
  }
  std::string out = "{\"contents\":{\"kind\":\"plaintext\",\"value\":";
  put_json_string(out, says);
  out += "},\"range\":";
  put_range(out, key_range(o, *on, enc));
  return out + "}";
}

}  // namespace vardeln
