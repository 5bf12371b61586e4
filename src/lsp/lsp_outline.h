// What the language server tells of a table beyond its findings: an
// outline of its keys, the ranges that fold, and what a key's hover says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_positions.h"

namespace vardeln {

// The document's symbols: each element line's key, with the comments in
// front of it as its detail. As DocumentSymbol[] where tree, else as
// SymbolInformation[] in the document at uri.
std::string document_symbols_json(std::string_view text, std::string_view uri, bool tree,
                                  position_encoding enc);

// A table's keys, each with its range, as a workspace's symbols are made of
// them.
struct table_key {
  std::string key;
  lsp_range range;
};
std::vector<table_key> keys_of_table(std::string_view text, position_encoding enc);

// Of a table's keys, those that hold query, in either case (every key for
// an empty one), as SymbolInformation objects each after a comma, up to room
// of them; returns how many it added.
size_t put_workspace_symbols(std::string& out, const std::vector<table_key>& keys,
                             std::string_view uri, std::string_view query, size_t room);

// The ranges that fold: the preamble, each group of comment lines in the
// body, and the body.
std::string folding_ranges_json(std::string_view text);

// What a hover on a key says: how many element lines share it, and which
// line sorting puts this one on; null off a key.
std::string hover_json(std::string_view text, lsp_position at, position_encoding enc);

}  // namespace vardeln
