#include "fmt/file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

}  // namespace

void tables_under(tree_files& files, const std::string& dir, const ignore_rules& rules,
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
    for (const dir_entry& e : entries) {
      std::string path = joined(here, e.name), rel = whole.empty() ? e.name : whole + "/" + e.name;
      if (!rules.patterns.empty() && ignored_here(rules, rel, e.kind == file_kind::directory))
        continue;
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
