/*
 * Registers the merge driver and the textconv filter by running git config for the entries of
 * SETTINGS in turn, then prints those commands and the attributes line, which is left for the user
 * to add. The names vardeln and tbl in TABLE_ATTRIBUTES must match the middle part of the keys in
 * SETTINGS, or git finds no driver for them.
 */
#include "git_setup.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "run_command.h"

namespace vardeln {

const char* const TABLE_ATTRIBUTES = "*.tbl -text merge=vardeln diff=tbl whitespace=cr-at-eol";

namespace {

struct setting {
  const char *key, *value;
};

const setting SETTINGS[] = {
    {"merge.vardeln.name", "vardeln-fmt: tables merged by their entries"},
    {"merge.vardeln.driver", "vardeln-fmt --merge %O %A %B --marker-size %L --name %P"},
    {"diff.tbl.textconv", "vardeln-fmt --textconv"},
};

}  // namespace

int install_git(bool local, output& out, output& err) {
  const char* where = local ? "--local" : "--global";
  for (const setting& s : SETTINGS) {
    int status = run_command({"git", "config", where, s.key, s.value});
    if (status != 0) {
      // The first failure ends the run, and settings written before it stay. A negative status
      // leaves its reason in errno.
      put(err, std::string("vardeln-fmt: git config ") + where + " " + s.key + ": " +
                   (status < 0 ? std::strerror(errno) : "status " + std::to_string(status)) + "\n");
      return 2;
    }
  }
  put(out, std::string("vardeln-fmt: set in ") +
               (local ? "this clone's git config" : "the user's git config") + ":\n");
  for (const setting& s : SETTINGS)
    put(out, std::string("  git config ") + where + " " + s.key + " '" + s.value + "'\n");
  put(out, std::string("Mark the tables in .gitattributes with:\n  ") + TABLE_ATTRIBUTES + "\n");
  return 0;
}

}  // namespace vardeln
