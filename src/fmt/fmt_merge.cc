#include "fmt/fmt_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "diff/quoted_name.h"
#include "fmt/fmt_job.h"
#include "fmt/git_config.h"
#include "fmt/rewrite.h"
#include "merge/table_merge.h"
#include "system/platform.h"
#include "system/run_command.h"
#include "table/table_grammar.h"

namespace vardeln {

namespace {

// What a merge by lines says of itself.
std::string line_merge_note(const merge_result& merged) {
  if (merged.by_lines == line_merge_reason::failed)
    return "the merge by key failed (" + merged.why + "); merged line by line, to be looked at";
  if (merged.by_lines == line_merge_reason::entry_conflict)
    return merged.why + "; merged line by line, to be looked at";
  return "merged line by line: " + merged.why;
}

// git hands a merge driver no conflict style: the merge takes the one the
// user's git merges with, merge.conflictStyle as git config reads it here,
// where git runs its drivers, at the top of the work tree. It is read from
// git's files where they are plain, and git is asked where they are not.
void take_git_style(merge_style& style, tree_files& files) {
  config_lookup found = git_config_value(
      "merge", "conflictstyle", [](const char* name) { return std::getenv(name); }, files,
      current_user());
  std::string out = found.value;
  if (!found.known) {
    if (run_command({"git", "config", "--get", "merge.conflictStyle"}, &out, true) != 0) return;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  } else if (!found.set) {
    return;
  }
  style.diff3 = out == "diff3" || out == "zdiff3";
  style.zealous = out == "zdiff3";
}

}  // namespace

int merge_files(const std::vector<std::string>& names, const options& opt, file_ops& files,
                output& err) {
  // The diffs of files of some MiB free and make blocks of their size;
  // those of larger files are mapped apart, since their bytes are held
  // three times over and a heap's holes would add to that.
  keep_freed_memory(4 << 20);
  job ours = job_for(names[OURS], opt.name.empty() ? names[OURS] : opt.name, err);
  std::string bytes[3], ours_path;
  file_status read_as;
  auto cannot_read = [&](const std::string& name, const char* why) {
    return say(ours, "cannot read " + shown_name(name) + ": " + why + "; left as it is", 2);
  };
  for (int v = 0; v < 3; v++) {
    const std::string& name = names[static_cast<size_t>(v)];
    file_status looked, st;
    if (!files.look(name, &looked)) return cannot_read(name, std::strerror(errno));
    if (looked.kind == file_kind::directory) return cannot_read(name, "Is a directory");
    if (v == OURS) {
      // OURS is rewritten, and only a regular file is.
      job j = job_for(name, ours.label, err);
      file_read f = read_to_rewrite(j, files, looked);
      if (!f.read) return 2;
      ours_path = std::move(f.path);
      bytes[v] = std::move(f.bytes);
      read_as = f.as_read;
    } else if (!files.read(name, true, &bytes[v], &st)) {
      return cannot_read(name, std::strerror(errno));
    }
  }
  merge_style style;
  style.marker_size = opt.marker_size;
  style.diff3 = opt.diff3;
  style.zealous = opt.zdiff3;
  style.algorithm = opt.algorithm;
  if (opt.driver) style.joining = conflict_joining::short_runs;
  if (!opt.labels.empty()) style.ours = opt.labels[0];
  if (opt.labels.size() > 1) style.base = opt.labels[1];
  if (opt.labels.size() > 2) style.theirs = opt.labels[2];
  // A clean merge frees the base before it checks the merge; one with
  // conflicts may be made again, in git's style.
  auto free_base = [&] { std::string().swap(bytes[BASE]); };
  merge_result merged = merge_tables({bytes[BASE], bytes[OURS], bytes[THEIRS]}, style, free_base);
  // git's conflict style matters only where a conflict is written: most
  // merges are clean, and are spared the process that asks git for it.
  if (merged.conflicts > 0 && !opt.style_given) {
    take_git_style(style, files);
    if (style.diff3) {
      merged = merge_result();
      merged = merge_tables({bytes[BASE], bytes[OURS], bytes[THEIRS]}, style);
    }
  }
  // A large merge holds all three versions and the merge: the base and
  // theirs are done with before the rewrite reads OURS back.
  std::string().swap(bytes[BASE]);
  std::string().swap(bytes[THEIRS]);
  // git refuses binary files too; git's status for a conflict keeps the
  // merge from being committed.
  if (merged.binary) return say(ours, "cannot merge binary files; left as it is", 1);
  int status = 0;
  if (merged.by_lines != line_merge_reason::none) {
    say(ours, line_merge_note(merged), 0);
    if (merged.by_lines == line_merge_reason::failed ||
        merged.by_lines == line_merge_reason::entry_conflict)
      status = 1;
  }
  if (merged.text != bytes[OURS] &&
      rewrite(ours, ours_path, bytes[OURS], merged.text, read_as, files, !opt.no_fsync) != 0)
    return 2;
  if (merged.conflicts > 0 && opt.marker_size < merged.marker_size)
    say(ours,
        "conflict markers of " + std::to_string(opt.marker_size) +
            " characters would be read as element lines; written with " +
            std::to_string(merged.marker_size),
        0);
  if (merged.conflicts > 0 && opt.marker_size > merged.marker_size)
    say(ours,
        "conflict markers of more than " + std::to_string(merged.marker_size) +
            " characters are not written; written with " + std::to_string(merged.marker_size),
        0);
  // The next command named is one that works on what the versions hold:
  // a table that sorting takes whole is sorted; one that holds what
  // sorting would drop, or no table, is only checked.
  bool sorts = merged.by_lines == line_merge_reason::none ||
               merged.by_lines == line_merge_reason::failed ||
               merged.by_lines == line_merge_reason::entry_conflict;
  if (merged.conflicts > 0)
    return say(
        ours,
        std::to_string(merged.conflicts) +
            (merged.conflicts == 1 ? " conflict, marked in it" : " conflicts, marked in it") +
            "; once they are resolved, 'vardeln-fmt " + (sorts ? "" : "--check ") + shown(ours) +
            (sorts ? "' sorts it and writes its count line anew" : "' says what is left"),
        1);
  if (!merged.miscount.empty())
    status = say(ours, merged.miscount + "; merged line by line, to be looked at", 1);
  if (merged.elements > static_cast<size_t>(TABLE_LIMIT))
    return say(ours,
               "the merge has " + std::to_string(merged.elements) + " element lines, more than " +
                   std::to_string(TABLE_LIMIT) +
                   (merged.by_lines == line_merge_reason::none
                        ? "; written sorted, with its count line and @END"
                        : ""),
               1);
  return status;
}

}  // namespace vardeln
