// vardeln-fmt --lsp: a language server for table files over standard input
// and output, with the diagnostics of --check and the sorted form of a
// rewrite.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lsp/lsp_messages.h"
#include "system/input_source.h"
#include "system/output.h"

namespace vardeln {

// What tells that a file changed, for a table read before.
struct file_stamp {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const file_stamp& o) const { return size == o.size && mtime_ns == o.mtime_ns; }
};

// The tables of the editor's workspace folders, for workspace/symbol: the
// paths of the tables under a directory, a file's bytes (false where it
// cannot be read) and its stamp; and, asked as each request begins, whether
// nothing that the walks and reads of the requests before looked at can
// have changed since (none: something may have).
struct workspace_files {
  std::function<std::vector<std::string>(const std::string& dir)> tables_under;
  std::function<bool(const std::string& path, std::string* bytes, file_stamp* stamp)> read;
  std::function<bool(const std::string& path, file_stamp* stamp)> stamp;
  std::function<bool()> quiet;
};

// What the server's method of that name reads of its params; none for a
// method that it does not know.
params_kind params_of_method(std::string_view name);

// Serves the messages that in delivers, each reply and notification to out
// as it is made, until the client's exit or the input's end; err has what
// the client cannot be told. Returns the exit status: 0 where the client
// shut the server down first, 1 where it did not, 2 for a failed read.
int lsp_run(input_source& in, output& out, output& err, const workspace_files* workspace = nullptr);

}  // namespace vardeln
