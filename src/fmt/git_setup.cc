#include "fmt/git_setup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fmt/fmt_job.h"
#include "fmt/rewrite.h"
#include "system/run_command.h"

namespace vardeln {

// Tables are *.tbl in any letter case, as the walk and the hooks take them.
const char* const TABLE_ATTRIBUTES = "*.[tT][bB][lL] -text merge=vardeln whitespace=cr-at-eol";

namespace {

// A setting, with the values that earlier versions of vardeln-fmt wrote
// for it, which are replaced without a word.
struct setting {
  const char *key, *value;
  std::vector<std::string> earlier;
};

const setting SETTINGS[] = {
    {"merge.vardeln.name", "vardeln-fmt: tables merged by their entries", {}},
    // Every name that git puts in comes after "--", so that none is taken
    // for an option.
    // %A is git's temporary, which git reads back at once: forcing it to
    // the disk costs each merge more than the merge itself. --driver merges
    // what is no table as git's merge would have without the driver.
    {"merge.vardeln.driver",
     "vardeln-fmt --merge --driver --no-fsync --marker-size %L --name %P -- %O %A %B",
     {"vardeln-fmt --merge %O %A %B --marker-size %L --name %P",
      "vardeln-fmt --merge --marker-size %L --name %P -- %O %A %B",
      "vardeln-fmt --merge --no-fsync --marker-size %L --name %P -- %O %A %B"}},
};

// The diff filter that earlier versions set up: it shows tables sorted, so
// that a change of their order shows nowhere.
const char* const EARLIER_TEXTCONV_KEY = "diff.tbl.textconv";
const char* const EARLIER_TEXTCONV = "vardeln-fmt --textconv";

// Says how a git config command failed, naming what it did; returns 2.
int git_failed(const std::string& command, int status, output& err) {
  put(err, "vardeln-fmt: git config " + command + ": " +
               (status < 0 ? std::strerror(errno) : "status " + std::to_string(status)) + "\n");
  return 2;
}

// A setting's values, a line each, as git reads them, included files and
// conditional includes too, each with where it is set: 0, or 2 where git
// failed, which is said.
struct value {
  std::string text, origin;
};

int values_of(const char* where, const char* key, std::vector<value>* values, output& err) {
  std::string text;
  int status =
      run_command({"git", "config", where, "--includes", "--show-origin", "--get-all", key}, &text);
  // git says 1 for a setting that has no value.
  if (status == 1 && text.empty()) return 0;
  if (status != 0) return git_failed(std::string(where) + " --get-all " + key, status, err);
  for (size_t from = 0; from < text.size();) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(from, nl - from);
    size_t tab = line.find('\t');
    if (tab == std::string::npos) tab = 0;
    values->push_back({line.substr(tab == 0 ? 0 : tab + 1), line.substr(0, tab)});
    from = nl + 1;
  }
  return 0;
}

// The file a value is set in, as git names it: "file:PATH".
std::string file_of(const value& v) {
  return v.origin.compare(0, 5, "file:") == 0 ? v.origin.substr(5) : v.origin;
}

// The .gitattributes at the top of the work tree; "" outside one, said.
std::string attributes_file(output& err) {
  std::string top;
  if (run_command({"git", "rev-parse", "--show-toplevel"}, &top, true) != 0 || top.empty()) {
    put(err, "vardeln-fmt: --attributes: not in a git work tree; nothing changed\n");
    return "";
  }
  while (!top.empty() && (top.back() == '\n' || top.back() == '\r')) top.pop_back();
  return top + "/.gitattributes";
}

// Whether a line of the attributes is the line that marks tables.
bool marks_tables(std::string_view bytes) {
  for (size_t from = 0; from < bytes.size();) {
    size_t nl = bytes.find('\n', from);
    std::string_view line = bytes.substr(from, nl == std::string_view::npos ? nl : nl - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == TABLE_ATTRIBUTES) return true;
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return false;
}

// Adds the line that marks tables to the attributes file at path, made
// where there is none, behind the others so that it holds over them, in
// the file's own line ends: as git lfs track adds its own.
int mark_tables(const std::string& path, file_ops& files, output& out, output& err) {
  job j = job_for(path, path, err);
  const std::string done =
      "vardeln-fmt: marked the tables in " + path + ":\n  " + TABLE_ATTRIBUTES + "\n";
  file_status looked;
  if (!files.look(path, &looked)) {
    if (errno != ENOENT) return say_errno(j, "", errno);
    if (!files.create_new(path, std::string(TABLE_ATTRIBUTES) + "\n"))
      return say_errno(j, "", errno);
    put(out, done);
    return 0;
  }
  file_read f = read_to_rewrite(j, files, looked);
  if (!f.read) return f.status;
  if (marks_tables(f.bytes)) {
    put(out, "vardeln-fmt: " + path + " marks the tables already\n");
    return 0;
  }
  std::string end = f.bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string marked = f.bytes;
  if (!marked.empty() && marked.back() != '\n') marked += end;
  marked += TABLE_ATTRIBUTES + end;
  int status = rewrite(j, f.path, f.bytes, marked, f.as_read, files);
  if (status == 0) put(out, done);
  return status;
}

}  // namespace

int install_git(const install_options& asked, file_ops& files, output& out, output& err) {
  bool local = asked.local, force = asked.force;
  // The work tree is found before anything is written.
  std::string attributes;
  if (asked.attributes && (attributes = attributes_file(err)).empty()) return 2;
  const char* where = local ? "--local" : "--global";
  const char* config = local ? "this clone's git config" : "the user's git config";
  // Every setting is looked at before any is written.
  std::vector<const setting*> to_write;
  bool own = false;
  for (const setting& s : SETTINGS) {
    std::vector<value> values, in_file;
    if (values_of(where, s.key, &values, err) != 0) return 2;
    if (values.size() == 1 && values[0].text == s.value) continue;
    bool ours = values.empty() ||
                (values.size() == 1 &&
                 std::find(s.earlier.begin(), s.earlier.end(), values[0].text) != s.earlier.end());
    // A value in a file that the config includes is not this config's to
    // replace, even where forced: a value written beside it might lose.
    std::string listing, main_file;
    if (run_command({"git", "config", where, "--show-origin", "--list"}, &listing, true) == 0)
      main_file = file_of({"", listing.substr(0, listing.find('\t'))});
    bool hint = false;
    for (const value& v : values) {
      bool included = !main_file.empty() && file_of(v) != main_file;
      if (!included && (ours || force)) continue;
      own = true;
      hint = hint || !included;
      put(err, std::string("vardeln-fmt: ") + s.key + " in " +
                   (included ? file_of(v) + ", which " + config + " includes," : config) +
                   " holds a value of its own: '" + v.text + "'\n");
    }
    if (hint)
      put(err, std::string("  vardeln-fmt --install-git") + (local ? " --local" : "") +
                   " --force would set it to '" + s.value + "'\n");
    to_write.push_back(&s);
  }
  std::vector<value> textconv;
  if (values_of(where, EARLIER_TEXTCONV_KEY, &textconv, err) != 0) return 2;
  if (own) {
    put(err, "vardeln-fmt: nothing changed\n");
    return 1;
  }
  for (const setting* s : to_write) {
    int status = run_command({"git", "config", where, "--replace-all", s->key, s->value});
    if (status != 0) return git_failed(std::string(where) + " " + s->key, status, err);
  }
  if (to_write.empty()) {
    put(out, std::string("vardeln-fmt: git is set up for tables already, in ") + config + "\n");
  } else {
    put(out, std::string("vardeln-fmt: set in ") + config + ":\n");
    for (const setting* s : to_write)
      put(out, std::string("  git config ") + where + " " + s->key + " '" + s->value + "'\n");
    if (!asked.attributes)
      put(out, std::string("Mark the tables in .gitattributes with:\n  ") + TABLE_ATTRIBUTES +
                   "\n  (vardeln-fmt --install-git --attributes adds it)\n");
  }
  if (textconv.size() == 1 && textconv[0].text == EARLIER_TEXTCONV)
    put(out, std::string("vardeln-fmt: ") + EARLIER_TEXTCONV_KEY + " '" + EARLIER_TEXTCONV +
                 "' shows tables sorted in git's diffs, and hides a change of their order; "
                 "git config " +
                 where + " --unset " + EARLIER_TEXTCONV_KEY + " removes it\n");
  return asked.attributes ? mark_tables(attributes, files, out, err) : 0;
}

const char* const NO_DRIVER =
    "vardeln-fmt: the attributes merge tables with merge=vardeln, but git has no "
    "merge.vardeln.driver here, so it merges them as text; vardeln-fmt --install-git sets it up\n";

bool lacks_merge_driver(const std::vector<std::string>& paths) {
  std::string driver;
  if (paths.empty() ||
      run_command({"git", "config", "--get", "merge.vardeln.driver"}, &driver, true) != 1)
    return false;
  // The attributes asked in batches, so that no command line grows past
  // what the system takes, however many tables were checked.
  const std::string merged_by_us = ": merge: vardeln\n";
  for (size_t from = 0; from < paths.size(); from += 500) {
    std::vector<std::string> argv = {"git", "check-attr", "merge", "--"};
    argv.insert(argv.end(), paths.begin() + static_cast<long>(from),
                paths.begin() + static_cast<long>(std::min(paths.size(), from + 500)));
    std::string attr;
    if (run_command(argv, &attr, true) != 0) return false;
    if (attr.find(merged_by_us) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vardeln
