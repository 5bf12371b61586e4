#include "lsp_positions.h"

#include <algorithm>

namespace vardeln {

namespace {

// The bytes of the UTF-8 sequence that begins with c; a byte that begins
// none (a stray continuation byte) is one of its own.
size_t sequence_size(unsigned char c) {
  if (c >= 0xf0 && c <= 0xf7) return 4;
  if (c >= 0xe0) return c <= 0xef ? 3 : 1;
  if (c >= 0xc0) return 2;
  return 1;
}

// A character beyond the Basic Multilingual Plane, four bytes of UTF-8,
// is two UTF-16 code units.
uint32_t units_of(size_t bytes, position_encoding enc) {
  if (enc == position_encoding::utf8) return static_cast<uint32_t>(bytes);
  return bytes == 4 ? 2 : 1;
}

// Where a line's text ends, before its line break.
size_t line_end(const document_lines& lines, size_t line) {
  size_t end = line + 1 < lines.starts.size() ? lines.starts[line + 1] : lines.text.size();
  if (end > lines.starts[line] && lines.text[end - 1] == '\n') end--;
  if (end > lines.starts[line] && lines.text[end - 1] == '\r') end--;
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

lsp_position position_at(const document_lines& lines, size_t offset, position_encoding enc) {
  offset = std::min(offset, lines.text.size());
  auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  size_t line = static_cast<size_t>(after - lines.starts.begin()) - 1;
  lsp_position pos{static_cast<uint32_t>(line), 0};
  size_t end = std::min(offset, line_end(lines, line));
  for (size_t p = lines.starts[line]; p < end;) {
    size_t n = sequence_size(static_cast<unsigned char>(lines.text[p]));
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
    size_t n = std::min(sequence_size(static_cast<unsigned char>(lines.text[p])), end - p);
    units += units_of(n, enc);
    if (units > pos.character) break;
    p += n;
  }
  return p;
}

}  // namespace vardeln
