// Positions in a document as a language client counts them: lines broken
// at CR LF, LF or a CR alone, none of them a character of its line, and
// characters counted in UTF-16 code units or in UTF-8 bytes, whichever the
// two agreed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/gap_text.h"

namespace vardeln {

enum class position_encoding { utf16, utf8 };

struct lsp_position {
  uint32_t line = 0, character = 0;
};

struct lsp_range {
  lsp_position start, end;
};

// The offsets at which the document's lines begin. Where crlf_inserted,
// the text is a client's whose lines end in LF alone, each LF made a CR LF
// (with_crlf_lines): a CR that the client had before its LF then stands
// before that CR LF, and is part of the one line break, as the client's CR
// LF is, never a second one.
// The text may be held in two runs (gap_text), and no line is split
// between them.
struct document_lines {
  split_text text;
  line_starts starts;
  bool crlf_inserted = false;
};

document_lines lines_of_document(std::string_view text, bool crlf_inserted = false);

// Where the text holds a CR that clients count otherwise, one that is no
// part of a line break as LSP counts them and yet not always taken for a
// character (some take a CR before a CR LF for a character, some for a
// break): its offset, or npos.
size_t ambiguous_cr(const document_lines& lines);

// How many such CRs stand in the bytes from..to of the lines' text.
size_t ambiguous_crs_in(const document_lines& lines, size_t from, size_t to);

// Brings the lines up to date with a change that replaced the bytes from
// from to old_to of their text with those from from to new_to of text, and
// points them at text. Only the lines around the change are looked at; the
// lines behind it keep their distance from the text's end.
void change_lines(document_lines& lines, split_text text, size_t from, size_t old_to,
                  size_t new_to);

// The line that holds the byte at offset, a line start counting as its own.
size_t line_of_offset(const document_lines& lines, size_t offset);

// A client's text whose lines end in LF alone, as an editor that writes
// them as CR LF holds them: each LF made a CR LF, and back.
std::string with_crlf_lines(std::string_view text);
std::string with_lf_lines(std::string_view text);

// The position of a byte offset; an offset inside a character counts as
// the character's start.
lsp_position position_at(const document_lines& lines, size_t offset, position_encoding enc);

// The same, for an offset known to lie in the line (from 0).
lsp_position position_in_line(const document_lines& lines, size_t line, size_t offset,
                              position_encoding enc);

// The byte offset of a position. A line past the last is the document's
// end, a character past the line's end is that end, before its line break,
// and a position inside a character is its start.
size_t offset_at(const document_lines& lines, lsp_position pos, position_encoding enc);

}  // namespace vardeln
