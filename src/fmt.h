// vardeln-fmt: checks, diffs and rewrites table files in place, with the
// sorter that vardeln runs.
#pragma once

#include <cstddef>
#include <string>

#include "output.h"

namespace vardeln {

// How a rewrite writes the new table, flushes it to the disk and moves it
// over the file: the system's calls, or, in tests, ones that fail.
struct rewrite_ops {
  long (*write)(int fd, const char* p, size_t n);
  bool (*flush)(int fd);
  bool (*replace)(const std::string& from, const std::string& to);
};

rewrite_ops system_rewrite_ops();

// The program: vardeln-fmt [--check | --diff] [--force] FILE...; the diff
// and the help go to out, every message to err. Returns the exit status: 0
// when every file is in its sorted form, 1 when one is not or was refused, 2
// for trouble.
int fmt_run(int argc, const char* const* argv, output& out, output& err, const rewrite_ops& ops);

}  // namespace vardeln
