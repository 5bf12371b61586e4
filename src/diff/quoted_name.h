// File names as messages and diff headers show them: as they are, or, when
// they hold a byte that would break the line or be read back as something
// else, in C-style quotes, as git writes such names; and as the paths of
// URIs.
#pragma once

#include <string>
#include <string_view>

namespace vardeln {

// Whether the name holds a tab, newline, double quote, backslash (but on
// Windows, where it separates directories) or another byte below 0x20 or
// 0x7f.
bool needs_quotes(std::string_view name);

// The name in double quotes, with \t \n \r \" \\ and \ooo for the other
// control bytes.
std::string c_quoted(std::string_view name);

// The name as messages and findings show it: quoted only where it needs it.
std::string shown_name(std::string_view name);

}  // namespace vardeln
