#include "lsp/lsp_document.h"

#include "check/refusal.h"
#include "check/table_check.h"
#include "diff/line_diff.h"
#include "table/sort_table.h"
#include "table/table_grammar.h"

namespace vardeln {

namespace {

// A text read once for both: its table, the check, and its lines, as the
// check numbers them (by newlines) and as the client does.
struct analysis {
  std::string_view text;
  table_reading reading;
  check_result check;
  std::vector<size_t> line_starts;  // of the check's lines
  document_lines lines;
};

void analyse(std::string_view text, analysis& a) {
  a.text = text;
  read_table(text, a.reading);
  a.check = check_table(text, a.reading);
  a.line_starts.push_back(0);
  for (size_t p = text.find('\n'); p != std::string_view::npos; p = text.find('\n', p + 1))
    a.line_starts.push_back(p + 1);
  a.lines = lines_of_document(text);
}

lsp_range range_of(const analysis& a, size_t from, size_t to, position_encoding enc) {
  return {position_at(a.lines, from, enc), position_at(a.lines, to, enc)};
}

// Where a finding is: the bytes that it names, or its line without its end.
lsp_diagnostic diagnostic_of(const analysis& a, const finding& f, position_encoding enc) {
  size_t size = a.text.size();
  size_t start = f.line - 1 < a.line_starts.size() ? a.line_starts[f.line - 1] : size;
  size_t end = f.line < a.line_starts.size() ? a.line_starts[f.line] : size;
  if (end > start && a.text[end - 1] == '\n') end--;
  if (end > start && a.text[end - 1] == '\r') end--;
  if (f.width > 0) {
    start = std::min(start + f.column - 1, end);
    end = std::min(start + f.width, end);
  }
  return {range_of(a, start, end, enc), blocks_rewrite(f) ? 1 : 2, facts_of(f.kind).code, f.what};
}

// The first line's diagnostic, for what is said of the whole text.
lsp_diagnostic first_line(const analysis& a, std::string code, std::string message,
                          position_encoding enc) {
  size_t end = a.line_starts.size() > 1 ? a.line_starts[1] - 1 : a.text.size();
  if (end > 0 && a.text[end - 1] == '\r') end--;
  return {range_of(a, 0, end, enc), 1, std::move(code), std::move(message)};
}

// Each finding, up to as many of a kind as a table may hold lines, so that
// a table within the limit shows every one; the rest of a kind are counted
// on the first of them, as --check counts them, and a broken file of
// thousands of lines is not sent to the editor on every key.
std::vector<lsp_diagnostic> diagnostics_of(const analysis& a, position_encoding enc) {
  if (const char* why = not_a_table(a.text, a.check))
    return {first_line(a, "not-a-table", why, enc)};
  capped_findings capped = cap_findings(a.check.findings, TABLE_LIMIT);
  std::vector<lsp_diagnostic> out;
  out.reserve(capped.shown.size() + capped.rests.size());
  for (const finding* f : capped.shown) out.push_back(diagnostic_of(a, *f, enc));
  for (const capped_findings::rest& r : capped.rests) {
    lsp_diagnostic d = diagnostic_of(a, *r.first, enc);
    d.message = rest_message(r);
    out.push_back(std::move(d));
  }
  return out;
}

// The edits that make text of the sorted form: each run of changed lines
// replaced by the run that stands in its place.
std::vector<text_edit> edits_to(const analysis& a, std::string_view sorted, position_encoding enc) {
  line_list from = lines_of(a.text), to = lines_of(sorted);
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

std::vector<lsp_diagnostic> diagnose(std::string_view text, position_encoding enc) {
  if (text.empty()) return {};
  analysis a;
  analyse(text, a);
  return diagnostics_of(a, enc);
}

document_formatting format_document(std::string_view text, position_encoding enc) {
  document_formatting result;
  if (text.empty()) return result;
  analysis a;
  analyse(text, a);
  result.diagnostics = diagnostics_of(a, enc);
  if (const char* why = not_a_table(text, a.check)) {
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
  result.edits = edits_to(a, sort_reading(a.reading).text, enc);
  return result;
}

}  // namespace vardeln
