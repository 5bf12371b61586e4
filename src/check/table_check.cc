#include "check/table_check.h"

#include <algorithm>
#include <cstring>

#include "check/check_parts.h"
#include "table/element_list.h"
#include "table/table_grammar.h"

namespace vardeln {

namespace {

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

constexpr std::string_view LINE_ENDS = "line ends are not CR LF (";

// Line ends and bytes that reading DOS text changes: a line end that is not
// CR LF (a bare newline, or none at the end of the input), CRs inside lines
// and a Ctrl-Z (dropped, with what follows it); and conflict markers, which
// a merge may leave anywhere in the file.
// Returns the number of lines that hold bytes the reading meets, a last
// one without a newline counted too.
size_t check_lines(std::string_view bytes, check_result& check, std::vector<size_t>& cr_lines) {
  std::vector<finding>& out = check.findings;
  size_t first_bare = 0, bare = 0, line = 1, lines = 0;
  // Most files hold no Ctrl-Z, and their lines need no look for one.
  bool ctrl_z = bytes.find('\x1a') != std::string_view::npos;
  for (size_t pos = 0; pos < bytes.size(); line++) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view text = bytes.substr(pos, end - pos);
    size_t z = ctrl_z ? text.find('\x1a') : std::string_view::npos;
    if (z != std::string_view::npos) {
      // A Ctrl-Z as the last byte marks the end of a DOS file, but it is a
      // byte of the file all the same, and a rewrite would lose it.
      bool more = z + 1 < bytes.size() - pos;
      out.push_back({line,
                     more ? "a Ctrl-Z ends the input here; the bytes after it would be dropped"
                          : "a Ctrl-Z ends the input here; it would be dropped",
                     finding_kind::dropped});
      text = text.substr(0, z);
    }
    // Only a newline ends a line: one that the end of the input cuts off
    // has no CR LF, whether a CR stands in front of that end or not.
    bool ended = nl != std::string_view::npos && z == std::string_view::npos;
    bool read = ended || !text.empty();
    bool cr = !text.empty() && text.back() == '\r';
    if (read) lines++;
    if (cr) text.remove_suffix(1);
    if (is_conflict_marker(text)) {
      check.conflict_markers.push_back(line);
      out.push_back({line, CONFLICT_MARKER_FOUND, finding_kind::conflict});
    }
    if (size_t cr_at = text.find('\r'); cr_at != std::string_view::npos) {
      out.push_back({line, "a carriage return inside the line would be dropped",
                     finding_kind::dropped, cr_at + 1, 1});
      cr_lines.push_back(line);
    }
    if (ended ? !cr : read) {
      if (bare++ == 0) first_bare = line;
    }
    if (!ended) break;
    pos = nl + 1;
  }
  if (bare > 0)
    out.push_back(
        {first_bare,
         std::string(LINE_ENDS) + std::to_string(bare) + (bare == 1 ? " line)" : " lines)"),
         finding_kind::form});
  return lines;
}

// Checks the element lines in file order, each with its line number: a key
// that sorts before the one above it is out of order. Prefixes tell most
// keys apart without a look at the keys. A conflict marker is found as one
// alone: it is no element line, and the keys around it are compared.
// Returns the line number of the last element line.
size_t check_elements(const table_reading& t, check_result& check) {
  const element_list& list = t.list;
  const char* text = t.reader.data;
  size_t n = element_count(list), last_line = t.start_line, limit_line = 0;
  uint32_t above = UINT32_MAX;
  for (uint32_t i = 0; i < n; i++) {
    const char* line_start = text + span_begin(list, i);
    for (const char *p = line_start, *stop = text + span_end(list, i); p < stop; last_line++) {
      line_start = p;
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p))) + 1;
    }
    std::string_view line(line_start, static_cast<size_t>(text + span_end(list, i) - line_start));
    if (is_conflict_marker(line)) continue;
    if (++check.elements == static_cast<size_t>(TABLE_LIMIT) + 1) limit_line = last_line;
    // A blank element line sorts with the key of the element line above
    // it, and so is never out of order; the sorter would give it the word
    // of a conflict marker above, which is no element line.
    if (first_word(line).empty()) continue;
    if (above != UINT32_MAX) {
      uint64_t prefix = prefix_of(list.elements[i]), above_prefix = prefix_of(list.elements[above]);
      std::string_view key, above_key;
      if (prefix < above_prefix || (prefix == above_prefix && prefix_is_partial(prefix))) {
        key = element_key(list, text, i);
        above_key = element_key(list, text, above);
      }
      finding f;
      if (order_finding(last_line, line, key, above_key, &f)) check.findings.push_back(f);
    }
    above = i;
  }
  if (limit_line != 0) check.findings.push_back(limit_finding(limit_line, check.elements));
  return last_line;
}

}  // namespace

finding limit_finding(size_t line, size_t elements) {
  return {line,
          "more than " + std::to_string(TABLE_LIMIT) + " element lines (" +
              std::to_string(elements) + ")",
          finding_kind::limit};
}

bool order_finding(size_t line, std::string_view line_text, std::string_view key,
                   std::string_view above_key, finding* out) {
  if (!(key < above_key)) return false;
  bool in_line = key.data() >= line_text.data() && key.data() < line_text.data() + line_text.size();
  *out = {line, "key " + quoted(key) + " sorts before " + quoted(above_key) + ", the key above it",
          finding_kind::order, in_line ? static_cast<size_t>(key.data() - line_text.data()) + 1 : 1,
          in_line ? key.size() : 0};
  return true;
}

// Whatever follows the end marker line is never read.
void check_closing(std::string_view closing, size_t last_line, size_t file_lines,
                   check_result& check) {
  std::vector<finding>& out = check.findings;
  const std::string marker = quoted(END_LINE.substr(0, END_LINE.size() - 1));  // as written
  const char* p = closing.data();
  const char* stop = p + closing.size();
  size_t line = last_line, end_line = 0;
  std::vector<std::pair<size_t, std::string_view>> comments;
  while (p < stop) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
    std::string_view this_line(p, static_cast<size_t>(nl - p) + 1);
    p = nl + 1;
    if (!is_end_marker(this_line)) {
      comments.emplace_back(++line, this_line);
      continue;
    }
    end_line = ++line;
    bool tail = this_line.size() > END_LINE.size();
    if (this_line != END_LINE)
      out.push_back({end_line,
                     tail ? "the end marker line's tail would be dropped"
                          : "the end marker would be written as " + marker,
                     tail ? finding_kind::dropped : finding_kind::form});
    break;
  }
  size_t count = 0, at = end_line != 0 ? end_line : line + 1;
  if (!comments.empty() && read_count_line(comments.back().second, &count)) {
    // With conflict markers the count depends on how they are resolved,
    // and the markers are the fault to name.
    if (count != check.elements && check.conflict_markers.empty()) {
      check.miscounted_line = comments.back().first;
      out.push_back({comments.back().first,
                     "the count line says " + std::to_string(count) + ", the table has " +
                         std::to_string(check.elements),
                     finding_kind::form});
    }
    comments.pop_back();
  } else {
    std::string want = std::string(COUNT_LINE_HEAD) + std::to_string(check.elements) +
                       std::string(COUNT_LINE_TAIL.substr(0, COUNT_LINE_TAIL.size() - 1));
    out.push_back({at, "no count line " + quoted(want), finding_kind::form});
  }
  for (const auto& c : comments)
    out.push_back({c.first, "a comment line after the last element line would be dropped",
                   finding_kind::dropped});
  if (end_line == 0)
    out.push_back({at, "no end marker line " + marker, finding_kind::form});
  else if (file_lines > end_line)
    out.push_back({end_line + 1, "the lines after the end marker line would be dropped",
                   finding_kind::dropped});
}

// The reading drops a CR inside a line, and keys are found in what it
// keeps. On a line that held one, the bytes that an order finding names are
// turned into the file's, as every other finding counts them.
static void place_keys_in_file(std::string_view bytes, const std::vector<size_t>& cr_lines,
                               std::vector<finding>::iterator from,
                               std::vector<finding>::iterator to) {
  size_t line = 1, pos = 0;
  for (auto f = from; f != to; ++f) {
    if (f->kind != finding_kind::order || f->width == 0 ||
        !std::binary_search(cr_lines.begin(), cr_lines.end(), f->line))
      continue;
    for (; line < f->line; line++) pos = bytes.find('\n', pos) + 1;
    size_t kept = 0, p = pos;
    for (; kept + 1 < f->column; p++) kept += bytes[p] != '\r';
    while (bytes[p] == '\r') p++;
    size_t start = p;
    for (kept = 0; kept < f->width; p++) kept += bytes[p] != '\r';
    f->column = start - pos + 1;
    f->width = p - start;
  }
}

bool counts_line_ends(const finding& f) {
  return f.kind == finding_kind::form && f.what.compare(0, LINE_ENDS.size(), LINE_ENDS) == 0;
}

check_result check_table(std::string_view bytes, const table_reading& t) {
  check_result check;
  std::vector<size_t> cr_lines;
  size_t file_lines = check_lines(bytes, check, cr_lines);
  check.has_table = t.has_table;
  if (!t.has_table) return check;
  check.start_line = t.start_line;
  size_t order_from = check.findings.size();
  size_t last_line = check_elements(t, check);
  if (!cr_lines.empty())
    place_keys_in_file(bytes, cr_lines,
                       check.findings.begin() + static_cast<std::ptrdiff_t>(order_from),
                       check.findings.end());
  check.last_element_line = last_line;
  check.file_lines = file_lines;
  const char* closing = t.reader.data + t.list.ends[element_count(t.list)];
  check_closing({closing, static_cast<size_t>(t.reader.data + t.body_end - closing)}, last_line,
                file_lines, check);
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [](const finding& a, const finding& b) { return a.line < b.line; });
  return check;
}

check_result check_table(std::string_view bytes) {
  table_reading t;
  read_table(bytes, t);
  return check_table(bytes, t);
}

capped_findings cap_findings(const std::vector<finding>& findings, size_t per_kind) {
  capped_findings capped;
  size_t of_kind[KIND_COUNT] = {};
  const finding* first_unshown[KIND_COUNT] = {};
  for (const finding& f : findings) {
    size_t k = static_cast<size_t>(f.kind);
    if (++of_kind[k] <= per_kind) {
      capped.shown.push_back(&f);
    } else if (first_unshown[k] == nullptr) {
      first_unshown[k] = &f;
    }
  }
  for (size_t k = 0; k < KIND_COUNT; k++)
    if (first_unshown[k] != nullptr)
      capped.rests.push_back({first_unshown[k], of_kind[k] - per_kind});
  return capped;
}

std::string rest_message(const capped_findings::rest& r) {
  return std::to_string(r.count) + " " + facts_of(r.first->kind).more;
}

bool drops_content(const check_result& check) {
  return std::any_of(check.findings.begin(), check.findings.end(),
                     [](const finding& f) { return f.kind == finding_kind::dropped; });
}

}  // namespace vardeln
