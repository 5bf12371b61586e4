// A unified diff between two texts, byte for byte, that patch -p0 applies.
#pragma once

#include <string>
#include <string_view>

#include "diff/line_diff.h"

namespace vardeln {

// The diff from `from` to `to`, both named name in the headers, quoted where
// the name needs it; empty when they are equal. Lines keep their bytes, CRs included; a last line
// without a newline is marked as diff marks it.
std::string unified_diff(std::string_view from, std::string_view to, std::string_view name,
                         diff_algorithm algorithm = diff_algorithm::myers);

}  // namespace vardeln
