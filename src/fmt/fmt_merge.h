// vardeln-fmt --merge: git's merge driver, over the three files git names.
#pragma once

#include <string>
#include <vector>

#include "fmt/fmt_command_line.h"
#include "system/file_ops.h"
#include "system/output.h"

namespace vardeln {

// Merges OURS and THEIRS from BASE into OURS; returns the status. Every
// message names the merged file as --name gives it; OURS is left as it is
// wherever no merge could be written.
int merge_files(const std::vector<std::string>& names, const options& opt, file_ops& files,
                output& err);

}  // namespace vardeln
