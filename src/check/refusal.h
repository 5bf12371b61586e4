// Why a file is left as it is: it is no table, or sorting it would lose or
// mangle what it holds. The rewrite, the filter and the language server all
// ask here.
#pragma once

#include <string>
#include <string_view>

#include "check/table_check.h"

namespace vardeln {

// What keeps a table from being sorted whole, the first of these that
// holds: no table at all, more element lines than a table may hold, conflict
// markers, or, unless forced, lines that sorting would drop. Each reader
// words it in its own place.
enum class unsortable { none, no_table, too_long, conflict_markers, drops_lines };
unsortable why_unsortable(const check_result& check, bool force);

// Why the bytes are no table, or nothing.
const char* not_a_table(std::string_view bytes, const check_result& check);

// Why a rewrite of a table is refused, or nothing: more element lines than
// a table may hold, conflict markers, or, unless forced, lines that sorting
// would drop.
std::string refusal(const check_result& check, bool force);

}  // namespace vardeln
