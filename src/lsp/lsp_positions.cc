#include "lsp/lsp_positions.h"

#include <algorithm>

#include "text/utf8.h"

namespace vardeln {

namespace {

// The bytes of the character at p in the line that starts at start and
// ends at end, as the rule of UTF-8 has it.
size_t char_size(split_text text, size_t start, size_t p, size_t end) {
  return utf8_char_size(text.piece(start, end), p - start);
}

// A character beyond the Basic Multilingual Plane, four bytes of UTF-8,
// is two UTF-16 code units.
uint32_t units_of(size_t bytes, position_encoding enc) {
  if (enc == position_encoding::utf8) return static_cast<uint32_t>(bytes);
  return bytes == 4 ? 2 : 1;
}

// Where a line's text ends, before its line break: a CR LF, a LF or a CR
// alone, none of which is a character of the line, and where the CR LF was
// put in for a client's LF, the client's CR before it.
size_t line_end(const document_lines& lines, size_t line) {
  size_t end = line + 1 < lines.starts.size() ? lines.starts[line + 1] : lines.text.size();
  size_t start = lines.starts[line];
  bool lf = end > start && lines.text[end - 1] == '\n';
  if (lf) end--;
  if (end > start && lines.text[end - 1] == '\r') end--;
  if (lf && lines.crlf_inserted && end > start && lines.text[end - 1] == '\r') end--;
  return end;
}

// Whether a line break ends just before p: a LF, or a CR that no LF
// follows, nor, where the CR LFs were put in, a CR LF.
bool break_before(split_text text, size_t p, bool crlf_inserted) {
  char before = text[p - 1];
  if (before == '\n') return true;
  if (before != '\r' || (p < text.size() && text[p] == '\n')) return false;
  return !(crlf_inserted && p + 1 < text.size() && text[p] == '\r' && text[p + 1] == '\n');
}

}  // namespace

document_lines lines_of_document(std::string_view text, bool crlf_inserted) {
  std::vector<size_t> starts{0};
  for (size_t p = 1; p <= text.size(); p++)
    if (break_before(text, p, crlf_inserted)) starts.push_back(p);
  document_lines lines;
  lines.text = text;
  lines.starts.assign(std::move(starts), text.size());
  lines.crlf_inserted = crlf_inserted;
  return lines;
}

namespace {

// The first CR at or behind from, in either run; npos where there is none.
size_t find_cr(split_text text, size_t from) {
  size_t front = text.front.size();
  if (from < front)
    if (size_t p = text.front.find('\r', from); p != std::string_view::npos) return p;
  size_t p = text.back.find('\r', from > front ? from - front : 0);
  return p == std::string_view::npos ? p : front + p;
}

}  // namespace

// Whether the CR at p is one that clients count otherwise: no LF follows
// it, nor, where the CR LFs were put in, a CR LF.
static bool is_ambiguous_cr(const document_lines& lines, size_t p) {
  split_text text = lines.text;
  if (p + 1 < text.size() && text[p + 1] == '\n') return false;
  return !(lines.crlf_inserted && p + 2 < text.size() && text[p + 1] == '\r' &&
           text[p + 2] == '\n');
}

size_t ambiguous_cr(const document_lines& lines) {
  for (size_t p = find_cr(lines.text, 0); p != std::string_view::npos;
       p = find_cr(lines.text, p + 1))
    if (is_ambiguous_cr(lines, p)) return p;
  return std::string_view::npos;
}

size_t ambiguous_crs_in(const document_lines& lines, size_t from, size_t to) {
  size_t n = 0;
  for (size_t p = find_cr(lines.text, from); p < to; p = find_cr(lines.text, p + 1))
    n += is_ambiguous_cr(lines, p);
  return n;
}

void change_lines(document_lines& lines, split_text text, size_t from, size_t old_to,
                  size_t new_to) {
  line_starts& starts = lines.starts;
  // A break is told by the byte before a line's start and the bytes at it
  // (a CR before a LF is none, nor, where CR LFs were put in, one before a
  // CR LF), so the starts from the line before the change up to two bytes
  // behind it are found again; the others keep their bytes on both sides.
  size_t first = line_of_offset(lines, from > 1 ? from - 2 : 0);
  size_t scan_from = starts[first];
  size_t end = starts.line_of(old_to + 2) + 1;
  std::vector<size_t> fresh;
  size_t scan_to = std::min(new_to + 2, text.size());
  for (size_t p = scan_from + 1; p <= scan_to; p++)
    if (break_before(text, p, lines.crlf_inserted)) fresh.push_back(p);
  starts.replace(first + 1, end, fresh, text.size());
  lines.text = text;
}

size_t line_of_offset(const document_lines& lines, size_t offset) {
  return lines.starts.line_of(offset);
}

std::string with_crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string with_lf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
  return out;
}

lsp_position position_at(const document_lines& lines, size_t offset, position_encoding enc) {
  offset = std::min(offset, lines.text.size());
  return position_in_line(lines, line_of_offset(lines, offset), offset, enc);
}

lsp_position position_in_line(const document_lines& lines, size_t line, size_t offset,
                              position_encoding enc) {
  lsp_position pos{static_cast<uint32_t>(line), 0};
  size_t start = lines.starts[line], stop = line_end(lines, line), end = std::min(offset, stop);
  // Bytes of ASCII are a character each, whatever the encoding.
  size_t ascii = start;
  while (ascii < end && static_cast<unsigned char>(lines.text[ascii]) < 0x80) ascii++;
  pos.character = static_cast<uint32_t>(ascii - start);
  for (size_t p = ascii; p < end;) {
    size_t n = char_size(lines.text, start, p, stop);
    if (p + n > end) break;
    pos.character += units_of(n, enc);
    p += n;
  }
  return pos;
}

size_t offset_at(const document_lines& lines, lsp_position pos, position_encoding enc) {
  if (pos.line >= lines.starts.size()) return lines.text.size();
  size_t start = lines.starts[pos.line], p = start, end = line_end(lines, pos.line);
  for (uint32_t units = 0; p < end;) {
    size_t n = char_size(lines.text, start, p, end);
    units += units_of(n, enc);
    if (units > pos.character) break;
    p += n;
  }
  return p;
}

}  // namespace vardeln
