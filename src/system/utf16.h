// Windows names: the programs take and give UTF-8; the system's wide calls
// take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace vardeln {

// UTF-8 to UTF-16; false when the bytes are not UTF-8.
bool widen(std::string_view s, std::wstring* wide);

// UTF-16 to UTF-8.
std::string narrow(std::wstring_view w);

}  // namespace vardeln
