// Positions in a document as a language client counts them: lines broken
// at CR LF, LF or a CR alone, and characters counted in UTF-16 code units
// or in UTF-8 bytes, whichever the two agreed on. Clients differ on a CR
// alone: some break the line there, as the protocol says, and others keep
// it as a character; positions behind one may be counted differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vardeln {

enum class position_encoding { utf16, utf8 };

struct lsp_position {
  uint32_t line = 0, character = 0;
};

struct lsp_range {
  lsp_position start, end;
};

// The offsets at which the document's lines begin.
struct document_lines {
  std::string_view text;
  std::vector<size_t> starts;
};

document_lines lines_of_document(std::string_view text);

// Whether the text holds a CR that is not followed by a LF.
bool has_lone_cr(std::string_view text);

// The position of a byte offset; an offset inside a character counts as
// the character's start.
lsp_position position_at(const document_lines& lines, size_t offset, position_encoding enc);

// The byte offset of a position. A line past the last is the document's
// end, a character past the line's end is that end, and a position inside
// a character is its start.
size_t offset_at(const document_lines& lines, lsp_position pos, position_encoding enc);

}  // namespace vardeln
