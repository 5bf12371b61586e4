#include "fmt/file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "diff/line_diff.h"
#include "system/run_command.h"
#include "text/ascii.h"

namespace vardeln {

namespace {

// A table's name ends in .tbl, in any case: DOS-era tables are upper case,
// and a walk on Windows matches them as its wildcards do.
bool ends_with_tbl(const std::string& name) { return matches_wildcard("*.tbl", name, true); }

#ifdef _WIN32
constexpr const char* SEPARATORS = "/\\";
constexpr char PREFERRED_SEPARATOR = '\\';
#else
constexpr const char* SEPARATORS = "/";
constexpr char PREFERRED_SEPARATOR = '/';
#endif

// A whole path as the system opens it.
std::string system_path(const std::string& whole) {
#ifdef _WIN32
  return whole.size() == 2 && whole[1] == ':' ? whole + "/" : whole;
#else
  return "/" + whole;
#endif
}

// Adds the lines of the ignore file at path, if it can be read, as a
// .gitignore in the directory at base. One that cannot be read leaves
// nothing out: the walk checks more, never less.
void add_ignore_file(tree_files& files, const std::string& path, const std::string& base,
                     ignore_rules& rules) {
  std::string bytes;
  file_status st;
  if (!files.read(path, false, &bytes, &st)) return;
  for (std::string_view line : lines_of(bytes)) add_ignore_line(rules, line, base);
}

// A directory's own ignore files, as a group below parent; parent itself
// where it has none.
long read_ignore_files(tree_files& files, const std::string& dir, const std::string& whole,
                       walk_rules& rules, long parent) {
  ignore_group g;
  g.parent = parent;
  g.git.fold_case = g.own.fold_case = rules.fold_case;
  if (rules.in_git) add_ignore_file(files, joined(dir, ".gitignore"), whole, g.git);
  add_ignore_file(files, joined(dir, ".vardelnignore"), whole, g.own);
  if (g.git.patterns.empty() && g.own.patterns.empty()) return parent;
  rules.groups.push_back(std::move(g));
  return static_cast<long>(rules.groups.size()) - 1;
}

// What the walk takes from git's config in the work tree at top: the
// user's excludes file, core.excludesFile, else git's default,
// $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore; and whether names
// match in either case, core.ignoreCase, else as the system has it. Asked
// in one question, since a walk asks it for every work tree it meets.
struct git_settings {
  std::string excludes_file;
  bool ignore_case = NAMES_FOLD_CASE;
};

git_settings settings_of(const std::string& top, bool fold_case) {
  git_settings s;
  s.ignore_case = fold_case;
  bool excludes_set = false;
  std::string out;
  if (run_command({"git", "-C", system_path(top), "config", "--path", "--get-regexp",
                   "^core\\.(excludesfile|ignorecase)$"},
                  &out, true) == 0)
    for (std::string_view line : lines_of(out)) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      size_t blank = line.find(' ');
      std::string_view key = line.substr(0, blank);
      std::string_view value = blank == std::string_view::npos ? "" : line.substr(blank + 1);
      if (key == "core.excludesfile") {
        s.excludes_file = std::string(value);
        excludes_set = true;
      } else if (key == "core.ignorecase") {
        // git's words for true; a key without a value is true too.
        s.ignore_case = value.empty() || equals_upper(value, "TRUE") ||
                        equals_upper(value, "YES") || equals_upper(value, "ON") || value == "1";
      }
    }
  if (excludes_set) return s;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    s.excludes_file = std::string(xdg) + "/git/ignore";
    return s;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') home = std::getenv("USERPROFILE");
  if (home != nullptr && *home != '\0') s.excludes_file = std::string(home) + "/.config/git/ignore";
  return s;
}

// The nearest directory, from dir_whole up, that holds a .git: the top of
// the work tree; false outside one.
bool work_tree_top(tree_files& files, const std::string& dir_whole, std::string* top) {
  std::string d = dir_whole;
  file_status st;
  for (;;) {
    if (files.look(joined(system_path(d), ".git"), &st)) {
      *top = d;
      return true;
    }
    if (d.empty()) return false;
    size_t cut = d.rfind('/');
    d = cut == std::string::npos ? "" : d.substr(0, cut);
#ifdef _WIN32
    if (d.empty()) return false;  // a drive has no parent
#endif
  }
}

// Of the last pattern that matches, in the path's own groups from the
// deepest up: 1 where it leaves the path out, -1 where it takes it back.
int group_match(const walk_rules& rules, long g, std::string_view path, bool is_directory,
                bool git) {
  for (; g >= 0; g = rules.groups[static_cast<size_t>(g)].parent) {
    const ignore_group& group = rules.groups[static_cast<size_t>(g)];
    const ignore_rules& r = git ? group.git : group.own;
    if (r.patterns.empty()) continue;
    if (int m = last_match(r, path, is_directory); m != 0) return m;
  }
  return 0;
}

// How the rules take a path in a directory of group g: 1 left out, 0
// taken, and -1 left out by git's rules alone though git tracks what it
// holds, a directory the walk goes into for its tracked files alone.
int leaves_out(const walk_rules& rules, long g, std::string_view path, bool is_directory) {
  if (rules.command != nullptr && !rules.command->patterns.empty()) {
    int command = last_match(*rules.command, path, is_directory);
    if (command != 0) return command > 0 ? 1 : 0;
  }
  int own = group_match(rules, g, path, is_directory, false);
  if (own != 0) return own > 0 ? 1 : 0;
  if (group_match(rules, g, path, is_directory, true) <= 0) return 0;
  const walk_rules::tracked_files& tracked = tracked_by_git(rules);
  std::string key(path);
  if (!is_directory) return tracked.files.count(key) != 0 ? 0 : 1;
  return tracked.dirs.count(key) != 0 ? -1 : 1;
}

}  // namespace

std::string joined(const std::string& dir, const std::string& name) {
  if (!dir.empty() && std::string_view(SEPARATORS).find(dir.back()) != std::string_view::npos)
    return dir + name;
  return dir + PREFERRED_SEPARATOR + name;
}

const walk_rules::tracked_files& tracked_by_git(const walk_rules& rules) {
  walk_rules::tracked_files& t = *rules.tracked;
  if (t.asked || !rules.in_git) return t;
  t.asked = true;
  // Where git cannot tell, nothing is tracked: its rules then leave out
  // what they say.
  std::string out;
  if (run_command({"git", "-C", system_path(t.top), "ls-files", "-z", "--cached"}, &out, true) != 0)
    return t;
  std::string prefix = t.top.empty() ? "" : t.top + "/";
  for (size_t from = 0; from < out.size();) {
    size_t end = out.find('\0', from);
    if (end == std::string::npos) end = out.size();
    std::string whole = prefix + out.substr(from, end - from);
    for (size_t cut = whole.find('/', prefix.size()); cut != std::string::npos;
         cut = whole.find('/', cut + 1))
      t.dirs.insert(whole.substr(0, cut));
    t.files.insert(std::move(whole));
    from = end + 1;
  }
  return t;
}

bool walk_leaves_out(const walk_rules& rules, std::string_view path, bool is_directory) {
  return leaves_out(rules, rules.group, path, is_directory) > 0;
}

std::string git_index_path(const walk_rules& rules) {
  return joined(joined(system_path(rules.tracked->top), ".git"), "index");
}

walk_rules rules_for_walk(tree_files& files, const std::string& dir_whole,
                          const ignore_rules& command, bool no_ignore) {
  walk_rules rules;
  rules.command = &command;
  rules.fold_case = command.fold_case;
  rules.read_ignore_files = !no_ignore;
  std::string top;
  if (no_ignore || !work_tree_top(files, dir_whole, &top)) return rules;
  rules.in_git = true;
  git_settings settings = settings_of(top, command.fold_case);
  rules.fold_case = settings.ignore_case;
  rules.tracked->top = top;
  ignore_group start;
  start.git.fold_case = start.own.fold_case = rules.fold_case;
  if (!settings.excludes_file.empty())
    add_ignore_file(files, settings.excludes_file, top, start.git);
  add_ignore_file(files, joined(joined(joined(system_path(top), ".git"), "info"), "exclude"), top,
                  start.git);
  rules.groups.push_back(std::move(start));
  rules.group = 0;
  // The directories from the top down to dir's parent, each with its own
  // ignore files; dir's own are read as the walk comes to it.
  for (std::string d = top; d.size() < dir_whole.size();) {
    rules.group = read_ignore_files(files, system_path(d), d, rules, rules.group);
    size_t next = dir_whole.find('/', d.empty() ? 0 : d.size() + 1);
    d = next == std::string::npos ? dir_whole : dir_whole.substr(0, next);
  }
  return rules;
}

bool named_file_left_out(tree_files& files, const std::string& whole, const ignore_rules& command,
                         named_file_rules* known) {
  // The command line decides where one of its patterns matches, a '!' one
  // taking back what an ignore file leaves out.
  if (!command.patterns.empty() && ignored(command, whole, false)) return true;
  if (!command.patterns.empty() && last_match(command, whole, false) < 0) return false;
  size_t cut = whole.rfind('/');
  std::string dir = cut == std::string::npos ? "" : whole.substr(0, cut);
  auto it = known->find(dir);
  if (it == known->end()) {
    ignore_rules own;
    own.fold_case = command.fold_case;
    std::string top;
    if (!work_tree_top(files, dir, &top)) top = dir;
    for (std::string d = top;;) {
      add_ignore_file(files, joined(system_path(d), ".vardelnignore"), d, own);
      if (d.size() >= dir.size()) break;
      size_t next = dir.find('/', d.empty() ? 0 : d.size() + 1);
      d = next == std::string::npos ? dir : dir.substr(0, next);
    }
    it = known->emplace(dir, std::move(own)).first;
  }
  return !it->second.patterns.empty() && ignored(it->second, whole, false);
}

void tables_under(tree_files& files, const std::string& dir, walk_rules rules,
                  const std::string& dir_whole, std::vector<std::string>* names,
                  std::vector<walk_error>* errors) {
  std::vector<std::string> found;
  // Each directory to read, with its path as the rules take it, the group
  // of its ignore files' directory, and whether git's rules leave it out,
  // so that only what git tracks is taken from it.
  struct to_read {
    std::string path, whole;
    long group;
    bool git_ignored;
  };
  std::vector<to_read> dirs{{dir, dir_whole, rules.group, false}};
  while (!dirs.empty()) {
    to_read d = std::move(dirs.back());
    dirs.pop_back();
    std::vector<dir_entry> entries;
    if (!files.list_directory(d.path, &entries)) errors->push_back({d.path, std::strerror(errno)});
    long g = d.group;
    if (rules.read_ignore_files) g = read_ignore_files(files, d.path, d.whole, rules, g);
    for (const dir_entry& e : entries) {
      std::string path = joined(d.path, e.name),
                  rel = d.whole.empty() ? e.name : d.whole + "/" + e.name;
      bool directory = e.kind == file_kind::directory;
      if (directory && e.name[0] == '.') continue;
      // A work tree of its own is walked by its own rules alone.
      file_status st;
      if (directory && rules.in_git && files.look(joined(path, ".git"), &st)) {
        walk_rules inner = rules_for_walk(files, rel, *rules.command, false);
        if (!walk_leaves_out(inner, rel, true))
          tables_under(files, path, inner, rel, &found, errors);
        continue;
      }
      int out = leaves_out(rules, g, rel, directory);
      bool tracked_only = d.git_ignored || out < 0;
      if (out > 0) continue;
      if (tracked_only && !directory && tracked_by_git(rules).files.count(rel) == 0) continue;
      if (tracked_only && directory && tracked_by_git(rules).dirs.count(rel) == 0) continue;
      if (directory) {
        dirs.push_back({path, rel, g, tracked_only});
      } else if (e.kind == file_kind::regular && ends_with_tbl(e.name)) {
        // A link to a table is a table; one to a directory leads nowhere.
        found.push_back(path);
      }
    }
  }
  std::sort(found.begin(), found.end());
  names->insert(names->end(), found.begin(), found.end());
}

bool matches_wildcard(std::string_view pattern, std::string_view name, bool fold_case) {
  // The classic walk: on a mismatch, go back to the last '*' and let it
  // take one byte more.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || pattern[p] == name[n] ||
                (fold_case && to_upper(static_cast<unsigned char>(pattern[p])) ==
                                  to_upper(static_cast<unsigned char>(name[n]))))) {
      p++, n++;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') p++;
  return p == pattern.size();
}

bool expand_wildcard(tree_files& files, const std::string& operand,
                     std::vector<std::string>* names) {
  // The paths matched so far, part by part; a part with a wildcard stands
  // for the entries of each directory matched before it, and for
  // directories alone unless it is the last.
  std::vector<std::string> matched = {""};
  for (size_t pos = 0; pos <= operand.size() && !matched.empty();) {
    size_t cut = operand.find_first_of(SEPARATORS, pos);
    bool last = cut == std::string::npos;
    std::string part = operand.substr(pos, last ? std::string::npos : cut - pos);
    std::string separator = last ? "" : operand.substr(cut, 1);
    std::vector<std::string> next;
    for (const std::string& prefix : matched) {
      if (!has_wildcard(part)) {
        next.push_back(prefix);
        next.back().append(part).append(separator);
        continue;
      }
      std::vector<dir_entry> entries;
      files.list_directory(prefix.empty() ? "." : prefix, &entries);
      for (const dir_entry& e : entries) {
        // As in a shell, a wildcard matches a leading '.' only when it says so.
        if (e.name[0] == '.' && part[0] != '.') continue;
        if (!last && e.kind != file_kind::directory) continue;
        if (!matches_wildcard(part, e.name, NAMES_FOLD_CASE)) continue;
        next.push_back(prefix);
        next.back().append(e.name).append(separator);
      }
    }
    std::sort(next.begin(), next.end());
    matched = std::move(next);
    if (last) break;
    pos = cut + 1;
  }
  names->insert(names->end(), matched.begin(), matched.end());
  return !matched.empty();
}

}  // namespace vardeln
