// vardeln-fmt: checks, diffs, lists, merges and rewrites table files in
// place, with the sorter that vardeln runs.
#pragma once

#include "system/file_ops.h"
#include "system/input_source.h"
#include "system/output.h"

namespace vardeln {

// The program, as its manual page gives it: the table "-" is read from in;
// the sorted tables, diffs, lists and the help go to out, every message to
// err, and every file operation of a rewrite through files. Returns the exit
// status: 0 when every file is in its sorted form, 1 when one is not or was
// refused (or a merge left conflicts), 2 for trouble.
int fmt_run(int argc, const char* const* argv, input_source& in, output& out, output& err,
            file_ops& files);

}  // namespace vardeln
