// vardeln-fmt --install-git: git's settings for tables, the merge driver
// and the diff filter, written with git config, as git lfs install writes
// its own.
#pragma once

#include "output.h"

namespace vardeln {

// The attributes line that marks tables, for .gitattributes.
extern const char* const TABLE_ATTRIBUTES;

// Writes the settings into the user's git config, or this clone's where
// local, and says on out what it wrote; writing them again changes
// nothing. Returns 0, or 2 where git could not write them.
int install_git(bool local, output& out, output& err);

}  // namespace vardeln
