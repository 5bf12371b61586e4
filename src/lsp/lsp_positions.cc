#include "lsp/lsp_positions.h"

#include <algorithm>

namespace vardeln {

namespace {

// The bytes of the character at p, before end: a UTF-8 sequence, or a byte
// that begins none, or whose sequence is cut short, as one of its own.
size_t char_size(std::string_view text, size_t p, size_t end) {
  unsigned char c = static_cast<unsigned char>(text[p]);
  size_t n = c >= 0xf0 && c <= 0xf7   ? 4
             : c >= 0xe0 && c <= 0xef ? 3
             : c >= 0xc0 && c <= 0xdf ? 2
                                      : 1;
  if (p + n > end) return 1;
  for (size_t i = 1; i < n; i++)
    if ((static_cast<unsigned char>(text[p + i]) & 0xc0) != 0x80) return 1;
  return n;
}

// A character beyond the Basic Multilingual Plane, four bytes of UTF-8,
// is two UTF-16 code units.
uint32_t units_of(size_t bytes, position_encoding enc) {
  if (enc == position_encoding::utf8) return static_cast<uint32_t>(bytes);
  return bytes == 4 ? 2 : 1;
}

// Where a line's text ends, before its line break: a CR LF, a LF or a CR
// alone, none of which is a character of the line.
size_t line_end(const document_lines& lines, size_t line) {
  size_t end = line + 1 < lines.starts.size() ? lines.starts[line + 1] : lines.text.size();
  size_t start = lines.starts[line];
  if (end > start && lines.text[end - 1] == '\n') end--;
  if (end > start && lines.text[end - 1] == '\r') end--;
  return end;
}

}  // namespace

document_lines lines_of_document(std::string_view text) {
  document_lines lines{text, {0}};
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    if (text[i] == '\n' || text[i] == '\r') lines.starts.push_back(i + 1);
  }
  return lines;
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
  auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  size_t line = static_cast<size_t>(after - lines.starts.begin()) - 1;
  lsp_position pos{static_cast<uint32_t>(line), 0};
  size_t end = std::min(offset, line_end(lines, line));
  for (size_t p = lines.starts[line], stop = line_end(lines, line); p < end;) {
    size_t n = char_size(lines.text, p, stop);
    if (p + n > end) break;
    pos.character += units_of(n, enc);
    p += n;
  }
  return pos;
}

size_t offset_at(const document_lines& lines, lsp_position pos, position_encoding enc) {
  if (pos.line >= lines.starts.size()) return lines.text.size();
  size_t p = lines.starts[pos.line], end = line_end(lines, pos.line);
  for (uint32_t units = 0; p < end;) {
    size_t n = char_size(lines.text, p, end);
    units += units_of(n, enc);
    if (units > pos.character) break;
    p += n;
  }
  return p;
}

}  // namespace vardeln
