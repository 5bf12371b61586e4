#include "file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vardeln {

namespace fs = std::filesystem;

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool ends_with_tbl(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".tbl") == 0;
}

#ifdef _WIN32
constexpr const char* SEPARATORS = "/\\";
#else
constexpr const char* SEPARATORS = "/";
#endif

}  // namespace

namespace {

// The parts of a path, at its separators.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  for (size_t from = 0; from <= path.size();) {
    size_t cut = path.find_first_of(SEPARATORS, from);
    if (cut == std::string_view::npos) cut = path.size();
    if (cut > from) parts.push_back(path.substr(from, cut - from));
    from = cut + 1;
  }
  return parts;
}

#ifdef _WIN32
constexpr bool FOLD_CASE = true;
#else
constexpr bool FOLD_CASE = false;
#endif

}  // namespace

bool excluded(const std::vector<std::string>& globs, std::string_view path) {
  std::vector<std::string_view> parts = parts_of(path);
  for (const std::string& glob : globs) {
    std::vector<std::string_view> glob_parts = parts_of(glob);
    bool whole = glob_parts.size() == parts.size() && !parts.empty();
    for (size_t i = 0; whole && i < parts.size(); i++)
      whole = matches_wildcard(glob_parts[i], parts[i], FOLD_CASE);
    if (whole) return true;
    if (glob_parts.size() == 1)
      for (std::string_view part : parts)
        if (matches_wildcard(glob_parts[0], part, FOLD_CASE)) return true;
  }
  return false;
}

void tables_under(const std::string& dir, const std::vector<std::string>& excludes,
                  std::vector<std::string>* names, std::vector<walk_error>* errors) {
  std::vector<std::string> found;
  fs::path top = fs::u8path(dir);
  std::vector<fs::path> dirs{top};
  auto left_out = [&](const fs::path& p) {
    return !excludes.empty() && excluded(excludes, p.lexically_relative(top).u8string());
  };
  while (!dirs.empty()) {
    fs::path here = dirs.back();
    dirs.pop_back();
    std::error_code ec;
    fs::directory_iterator it(here, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().u8string();
      std::error_code kind_ec;
      if (it->symlink_status(kind_ec).type() == fs::file_type::directory) {
        if (name[0] != '.' && !left_out(it->path())) dirs.push_back(it->path());
        continue;
      }
      if (left_out(it->path())) continue;
      // A link to a table is a table; one to a directory leads nowhere.
      if (ends_with_tbl(name) && it->is_regular_file(kind_ec))
        found.push_back(it->path().u8string());
    }
    if (ec) errors->push_back({here.u8string(), ec.message()});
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
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n] ||
                                      (fold_case && fold(pattern[p]) == fold(name[n])))) {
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

bool expand_wildcard(const std::string& operand, std::vector<std::string>* names) {
  size_t cut = operand.find_last_of(SEPARATORS);
  std::string dir = cut == std::string::npos ? "" : operand.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? operand : operand.substr(cut + 1);
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(fs::u8path(dir.empty() ? "." : dir), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().u8string();
#ifdef _WIN32
    bool fold_case = true;
#else
    bool fold_case = false;
#endif
    // As in a shell, a wildcard matches a leading '.' only when it says so.
    if (name[0] == '.' && pattern[0] != '.') continue;
    if (matches_wildcard(pattern, name, fold_case)) found.push_back(dir + name);
  }
  std::sort(found.begin(), found.end());
  names->insert(names->end(), found.begin(), found.end());
  return !found.empty();
}

}  // namespace vardeln
