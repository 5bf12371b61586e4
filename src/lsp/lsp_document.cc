#include "lsp/lsp_document.h"

#include "check/refusal.h"
#include "check/table_check.h"
#include "diff/line_diff.h"
#include "table/sort_table.h"
#include "table/table_grammar.h"
#include "table/table_reading.h"

namespace vardeln {

namespace {

// A text with its check and its lines, as the check numbers them (by
// newlines) and as the client does.
struct analysis {
  const open_text& t;
  const check_result& check;
  split_text text;
  const document_lines& lines;
};

analysis analyse(open_text& t) {
  const check_result& check = check_of(t);
  return {t, check, t.lines.text, t.lines};
}

// Why the text is not a table, told by its first line; or null.
const char* not_a_table(const analysis& a) {
  size_t end = a.lines.starts.size() > 1 ? a.lines.starts[1] : a.text.size();
  return not_a_table(a.text.piece(0, end), a.check);
}

lsp_range range_of(const analysis& a, size_t from, size_t to, position_encoding enc) {
  return {position_at(a.lines, from, enc), position_at(a.lines, to, enc)};
}

// Where a finding is: the bytes that it names, or its line without its end.
// Written over d, whose strings keep their room.
void put_diagnostic(const analysis& a, const finding& f, position_encoding enc, lsp_diagnostic& d) {
  size_t start = check_line_start(a.t, f.line), end = check_line_start(a.t, f.line + 1);
  if (end > start && a.text[end - 1] == '\n') end--;
  if (end > start && a.text[end - 1] == '\r') end--;
  if (f.width > 0) {
    start = std::min(start + f.column - 1, end);
    end = std::min(start + f.width, end);
  }
  // Where the check's lines are the client's, the finding's line is known.
  size_t line = f.line - 1;
  if (a.t.newline_starts.empty() && line < a.lines.starts.size())
    d.range = {position_in_line(a.lines, line, start, enc),
               position_in_line(a.lines, line, end, enc)};
  else
    d.range = range_of(a, start, end, enc);
  d.severity = blocks_rewrite(f) ? 1 : 2;
  d.code = facts_of(f.kind).code;
  d.message.assign(f.what);
}

lsp_diagnostic diagnostic_of(const analysis& a, const finding& f, position_encoding enc) {
  lsp_diagnostic d;
  put_diagnostic(a, f, enc, d);
  return d;
}

// The first line's diagnostic, for what is said of the whole text.
lsp_diagnostic first_line(const analysis& a, std::string_view code, std::string message,
                          position_encoding enc) {
  size_t end = check_line_start(a.t, 2);
  if (end > 0 && a.text[end - 1] == '\n') end--;
  if (end > 0 && a.text[end - 1] == '\r') end--;
  return {range_of(a, 0, end, enc), 1, code, std::move(message)};
}

// Each finding, up to as many of a kind as a table may hold lines, so that
// a table within the limit shows every one; the rest of a kind are counted
// on the first of them, as --check counts them, and a broken file of
// thousands of lines is not sent to the editor on every key.
void diagnostics_of(const analysis& a, position_encoding enc, std::vector<lsp_diagnostic>& out) {
  if (const char* why = not_a_table(a)) {
    out.assign(1, first_line(a, "not-a-table", why, enc));
    return;
  }
  capped_findings capped = cap_findings(a.check.findings, TABLE_LIMIT);
  out.resize(capped.shown.size() + capped.rests.size());
  size_t i = 0;
  for (const finding* f : capped.shown) put_diagnostic(a, *f, enc, out[i++]);
  for (const capped_findings::rest& r : capped.rests) {
    put_diagnostic(a, *r.first, enc, out[i]);
    out[i++].message = rest_message(r);
  }
}

// The edits that make text of the sorted form: each run of changed lines
// replaced by the run that stands in its place.
std::vector<text_edit> edits_to(const analysis& a, std::string_view sorted, position_encoding enc) {
  line_list from = lines_of(a.text.front), to = lines_of(sorted);
  std::vector<long> kept = kept_lines(from, to);
  std::vector<text_edit> edits;
  size_t offset = 0;
  for (size_t i = 0, j = 0; i < from.size() || j < to.size();) {
    if (i < from.size() && kept[i] == static_cast<long>(j)) {
      offset += from[i++].size();
      j++;
      continue;
    }
    size_t start = offset;
    for (; i < from.size() && kept[i] < 0; i++) offset += from[i].size();
    size_t j_end = i < from.size() ? static_cast<size_t>(kept[i]) : to.size();
    text_edit e{range_of(a, start, offset, enc), {}};
    for (; j < j_end; j++) e.text += to[j];
    edits.push_back(std::move(e));
  }
  return edits;
}

}  // namespace

void diagnose(open_text& t, position_encoding enc, std::vector<lsp_diagnostic>& out) {
  if (t.bytes.empty()) {
    out.clear();
    return;
  }
  diagnostics_of(analyse(t), enc, out);
}

std::vector<lsp_diagnostic> diagnose(open_text& t, position_encoding enc) {
  std::vector<lsp_diagnostic> out;
  diagnose(t, enc, out);
  return out;
}

std::vector<lsp_diagnostic> diagnose(std::string_view text, position_encoding enc) {
  open_text t;
  set_text(t, std::string(text));
  return diagnose(t, enc);
}

document_formatting format_document(open_text& t, position_encoding enc) {
  document_formatting result;
  if (t.bytes.empty()) return result;
  std::string_view bytes = whole_text(t);  // a.text.front, the edits made of its lines
  analysis a = analyse(t);
  diagnostics_of(a, enc, result.diagnostics);
  if (const char* why = not_a_table(a)) {
    result.refused = why;
    return result;
  }
  result.refused = refusal(a.check, false);
  if (!result.refused.empty()) {
    for (const finding& f : a.check.findings)
      if (blocks_rewrite(f)) {
        result.refusal = diagnostic_of(a, f, enc);
        break;
      }
    result.refusal.code = "refused";
    result.refusal.severity = 1;
    result.refusal.message = result.refused;
    result.has_refusal = true;
    return result;
  }
  if (a.check.findings.empty()) return result;
  table_reading reading;
  read_table(bytes, reading);
  result.edits = edits_to(a, sort_reading(reading).text, enc);
  return result;
}

document_formatting format_document(std::string_view text, position_encoding enc) {
  open_text t;
  set_text(t, std::string(text));
  return format_document(t, enc);
}

}  // namespace vardeln
