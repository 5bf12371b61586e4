// One of git's settings, read as git reads it for a command run at the top
// of a work tree, or outside any repository, without starting git: a merge
// driver that asks git for its conflict style pays a process for each
// conflicted file. It is read only where every file that git would read,
// and the order it reads them in, is plain to this reader; where one is
// not (an include, a setting from the environment, a repository found
// otherwise than through ./.git, a line this reader does not follow), it
// says that it cannot tell, and git is asked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_ops.h"

namespace vardeln {

// What the files said of a setting.
struct config_lookup {
  bool known = true;  // false: git must be asked
  bool set = false;
  std::string value;  // the last one, as git config --get prints it
};

// Reads section.key (a section without a subsection; both names in lower
// case) from one configuration file's text, after the files read before
// it. Where the text holds what this reader does not follow, found is no
// longer known.
void read_config_text(std::string_view text, std::string_view section, std::string_view key,
                      config_lookup& found);

// The variable's value in the environment, or null.
using env_lookup = std::function<const char*(const char*)>;

// The files that git reads its configuration from, in its order, for a
// command run in the working directory, at the top of a work tree or in
// no repository at all; false where the order is not plain.
// user: this process's user, who must own the repository, as git requires.
bool git_config_files(const env_lookup& env, tree_files& files, uint32_t user,
                      std::vector<std::string>* paths);

// section.key as git config --get would give it, from those files.
config_lookup git_config_value(std::string_view section, std::string_view key,
                               const env_lookup& env, tree_files& files, uint32_t user);

}  // namespace vardeln
