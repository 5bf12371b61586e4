// The tables of the language server's workspace folders, walked as --check
// walks a directory, for a client that does not watch the files for it. A
// walk is kept with what it looked at, and made again only where that
// changed: a directory that it listed (a file made, removed or renamed
// there), a file that it read or looked for (an ignore file, one that was
// not there), or git's index, which tells what git tracks.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/lsp_server.h"
#include "system/change_watch.h"
#include "system/file_ops.h"

namespace vardeln {

struct workspace_walk {
  std::vector<std::string> tables;
  // Each path that the walk looked at, and what it was then: found or not,
  // and its status.
  struct seen_file {
    std::string path;
    bool found = false;
    file_status status;
  };
  std::vector<seen_file> seen;
  bool racy = false;  // something it looked at changed just before: walked again
};

// What a workspace keeps from request to request.
struct workspace_memory {
  std::unordered_map<std::string, workspace_walk> walks;  // by directory
  // Where the system tells of changes, what the walks and reads look at is
  // watched, so that a request after which nothing changed is quiet.
  // Nothing is watched for a client that watches the files itself, which
  // never asks.
  change_watch* watch = nullptr;
  bool asked = false;
  bool blind = false;  // a table with other links was read: it may change untold
};

// The workspace of a language server over files, with what it keeps in
// kept, which must outlive it.
workspace_files workspace_of(file_ops& files, workspace_memory& kept);

}  // namespace vardeln
