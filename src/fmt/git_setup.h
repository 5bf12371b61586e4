// vardeln-fmt --install-git: git's settings for tables, the merge driver,
// written with git config, as git lfs install writes its own.
#pragma once

#include <string>
#include <vector>

#include "system/file_ops.h"
#include "system/output.h"

namespace vardeln {

// The attributes line that marks tables, for .gitattributes.
extern const char* const TABLE_ATTRIBUTES;

// How --install-git was asked: into this clone's config, over the user's
// own values, with the tables marked in the clone's .gitattributes.
struct install_options {
  bool local = false, force = false, attributes = false;
};

// Writes the settings into the user's git config, or this clone's where
// local, and says on out what it wrote; writing them again changes
// nothing. A setting that holds a value of the user's own is replaced only
// where forced: else nothing is written, and it says which, with status 1.
// Where asked, the attributes line is added to the .gitattributes at the
// top of the work tree, as a rewrite in place, unless a line of it says so
// already. Returns 0, or 2 where git could not read or write them, or the
// attributes could not be read or written.
int install_git(const install_options& asked, file_ops& files, output& out, output& err);

// Whether git's attributes merge any of the files at paths with
// merge=vardeln while no merge.vardeln.driver is set, so that git merges
// them as text. False outside a git work tree, or where git cannot be run.
bool lacks_merge_driver(const std::vector<std::string>& paths);

// What is said of a clone that lacks the driver.
extern const char* const NO_DRIVER;

}  // namespace vardeln
