// What the language server tells of a table beyond its findings: an
// outline of its keys, the ranges that fold, and what a key's hover says.
#pragma once

#include <string>
#include <string_view>

#include "lsp/lsp_positions.h"

namespace vardeln {

// The document's symbols: each element line's key, with the comments in
// front of it as its detail. As DocumentSymbol[] where tree, else as
// SymbolInformation[] in the document at uri.
std::string document_symbols_json(std::string_view text, std::string_view uri, bool tree,
                                  position_encoding enc);

// A document's keys that hold query, in either case (every key for an
// empty one), as SymbolInformation objects each after a comma, up to room
// of them; returns how many it added.
size_t put_workspace_symbols(std::string& out, std::string_view text, std::string_view uri,
                             std::string_view query, size_t room, position_encoding enc);

// A file: URI's path, percent-decoded; empty for another URI. And back.
std::string path_of_file_uri(std::string_view uri);
std::string file_uri_of(std::string_view path);

// The ranges that fold: the preamble, each group of comment lines in the
// body, and the body.
std::string folding_ranges_json(std::string_view text);

// What a hover on a key says: how many element lines share it, and which
// line sorting puts this one on; null off a key.
std::string hover_json(std::string_view text, lsp_position at, position_encoding enc);

}  // namespace vardeln
