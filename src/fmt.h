// vardeln-fmt: checks, diffs and rewrites table files in place, with the
// sorter that vardeln runs.
#pragma once

#include "file_ops.h"
#include "output.h"

namespace vardeln {

// The program: vardeln-fmt [--check | --diff] [--force] FILE...; the diff
// and the help go to out, every message to err, and every file operation of
// a rewrite through files. Returns the exit status: 0 when every file is in
// its sorted form, 1 when one is not or was refused, 2 for trouble.
int fmt_run(int argc, const char* const* argv, output& out, output& err, file_ops& files);

}  // namespace vardeln
