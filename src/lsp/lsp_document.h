// What the language server says of a document: the findings of --check as
// diagnostics, and the edits that make it vardeln's bytes, or why a rewrite
// would leave it as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_messages.h"
#include "lsp/lsp_open_text.h"
#include "lsp/lsp_positions.h"

namespace vardeln {

// The findings of --check for the text, the order findings' ranges on
// their keys, a CR's on itself, the others' on their lines; past as many of
// a kind as a table may hold lines, one that counts the rest. One
// diagnostic where the text is no table, and none for an empty text.
std::vector<lsp_diagnostic> diagnose(open_text& t, position_encoding enc);
void diagnose(open_text& t, position_encoding enc, std::vector<lsp_diagnostic>& out);
std::vector<lsp_diagnostic> diagnose(std::string_view text, position_encoding enc);

struct document_formatting {
  std::vector<lsp_diagnostic> diagnostics;  // diagnose's, from the same reading
  std::vector<text_edit> edits;             // none where the text is in its sorted form
  std::string refused;                      // why a rewrite would leave it as it is
  lsp_diagnostic refusal;                   // that, where it is a table
  bool has_refusal = false;
};

// The edits that turn the text into its sorted form, changed lines only,
// and the diagnostics beside them.
document_formatting format_document(open_text& t, position_encoding enc);
document_formatting format_document(std::string_view text, position_encoding enc);

}  // namespace vardeln
