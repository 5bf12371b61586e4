#include "fmt/file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "diff/line_diff.h"
#include "system/run_command.h"
#include "table/table_grammar.h"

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

// A directory's path and a name in it, as the system joins them.
std::string joined(const std::string& dir, const std::string& name) {
  if (!dir.empty() && std::string_view(SEPARATORS).find(dir.back()) != std::string_view::npos)
    return dir + name;
  return dir + PREFERRED_SEPARATOR + name;
}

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

// A directory's own ignore files.
void read_ignore_files(tree_files& files, const std::string& dir, const std::string& whole,
                       walk_rules& rules) {
  if (rules.in_git) add_ignore_file(files, joined(dir, ".gitignore"), whole, rules.files);
  add_ignore_file(files, joined(dir, ".vardelnignore"), whole, rules.files);
}

// The user's excludes file: core.excludesFile as git reads it, else git's
// default, $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore.
std::string excludes_file(const std::string& top) {
  std::string out;
  if (run_command({"git", "-C", system_path(top), "config", "--path", "--get", "core.excludesFile"},
                  &out, true) == 0) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
    return std::string(xdg) + "/git/ignore";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') home = std::getenv("USERPROFILE");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.config/git/ignore" : "";
}

}  // namespace

bool walk_leaves_out(const walk_rules& rules, std::string_view path, bool is_directory) {
  if (rules.command != nullptr && !rules.command->patterns.empty()) {
    int command = last_match(*rules.command, path, is_directory);
    if (command != 0) return command > 0;
  }
  return !rules.files.patterns.empty() && last_match(rules.files, path, is_directory) > 0;
}

walk_rules rules_for_walk(tree_files& files, const std::string& dir_whole,
                          const ignore_rules& command, bool no_ignore) {
  walk_rules rules;
  rules.command = &command;
  rules.files.fold_case = command.fold_case;
  rules.read_ignore_files = !no_ignore;
  if (no_ignore) return rules;
  // The work tree's top: the nearest directory, from dir up, with a .git.
  std::string top = dir_whole;
  file_status st;
  for (;;) {
    if (files.look(joined(system_path(top), ".git"), &st)) {
      rules.in_git = true;
      break;
    }
    if (top.empty()) break;
    size_t cut = top.rfind('/');
    top = cut == std::string::npos ? "" : top.substr(0, cut);
#ifdef _WIN32
    if (top.empty()) break;  // a drive has no parent
#endif
  }
  if (!rules.in_git) return rules;
  std::string user = excludes_file(top);
  if (!user.empty()) add_ignore_file(files, user, top, rules.files);
  add_ignore_file(files, joined(joined(joined(system_path(top), ".git"), "info"), "exclude"), top,
                  rules.files);
  // The directories from the top down to dir's parent, each with its own
  // ignore files; dir's own are read as the walk comes to it.
  for (std::string d = top; d.size() < dir_whole.size();) {
    read_ignore_files(files, system_path(d), d, rules);
    size_t next = dir_whole.find('/', d.empty() ? 0 : d.size() + 1);
    d = next == std::string::npos ? dir_whole : dir_whole.substr(0, next);
  }
  return rules;
}

void tables_under(tree_files& files, const std::string& dir, walk_rules rules,
                  const std::string& dir_whole, std::vector<std::string>* names,
                  std::vector<walk_error>* errors) {
  std::vector<std::string> found;
  // Each directory to read, with its path as the rules take it.
  std::vector<std::pair<std::string, std::string>> dirs{{dir, dir_whole}};
  while (!dirs.empty()) {
    auto [here, whole] = dirs.back();
    dirs.pop_back();
    std::vector<dir_entry> entries;
    if (!files.list_directory(here, &entries)) errors->push_back({here, std::strerror(errno)});
    if (rules.read_ignore_files) read_ignore_files(files, here, whole, rules);
    for (const dir_entry& e : entries) {
      std::string path = joined(here, e.name), rel = whole.empty() ? e.name : whole + "/" + e.name;
      if (walk_leaves_out(rules, rel, e.kind == file_kind::directory)) continue;
      if (e.kind == file_kind::directory) {
        if (e.name[0] != '.') dirs.emplace_back(path, rel);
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
                (fold_case && fold(static_cast<unsigned char>(pattern[p])) ==
                                  fold(static_cast<unsigned char>(name[n]))))) {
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
