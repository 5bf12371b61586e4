// vardeln-fmt --lsp: a language server for table files over standard input
// and output, with the diagnostics of --check and the sorted form of a
// rewrite.
#pragma once

#include "system/input_source.h"
#include "system/output.h"

namespace vardeln {

// Serves the messages that in delivers, each reply and notification to out
// as it is made, until the client's exit or the input's end; err has what
// the client cannot be told. Returns the exit status: 0 where the client
// shut the server down first, 1 where it did not, 2 for a failed read.
int lsp_run(input_source& in, output& out, output& err);

}  // namespace vardeln
