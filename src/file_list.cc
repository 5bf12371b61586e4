/*
 * Turns a directory or a wildcard operand into a sorted list of paths. tables_under walks the tree
 * with a stack of directories and asks excluded which entries to pass over; expand_wildcard
 * instead grows a list of paths, one part of the operand at a time. Both rest on matches_wildcard,
 * which is handed single path parts here. Both sort only what they found and append it, so paths
 * the caller's list already holds keep their places.
 */
#include "file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "table_grammar.h"

namespace vardeln {

namespace fs = std::filesystem;

namespace {

// The size is tested first because size() - 4 would wrap round for a shorter name, and compare
// would throw.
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
  // The parts are views into path, which must outlive them. Empty parts are dropped, so "a//b/"
  // gives a and b, just as "a/b" does.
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
    // An empty glob and an empty path both have no parts, and the loop would find no mismatch
    // between them; the test for empty keeps that from counting as a match.
    bool whole = glob_parts.size() == parts.size() && !parts.empty();
    for (size_t i = 0; whole && i < parts.size(); i++)
      whole = matches_wildcard(glob_parts[i], parts[i], FOLD_CASE);
    if (whole) return true;
    // A glob of one part is tried on each part of the path: "old*" leaves out "a/old1/x.tbl" by
    // its middle part.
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
  // The globs see only the path below dir, so the names of dir and its parents leave nothing out.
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
      // symlink_status looks at the link itself, so a linked directory is not pushed and a link
      // back up the tree cannot send the walk round in circles.
      if (it->symlink_status(kind_ec).type() == fs::file_type::directory) {
        if (name[0] != '.' && !left_out(it->path())) dirs.push_back(it->path());
        continue;
      }
      if (left_out(it->path())) continue;
      // A link to a table is a table; one to a directory leads nowhere.
      if (ends_with_tbl(name) && it->is_regular_file(kind_ec))
        found.push_back(it->path().u8string());
    }
    // ec is set when opening the directory or stepping to its next entry fails; tables found
    // before the failure stay in the list.
    if (ec) errors->push_back({here.u8string(), ec.message()});
  }
  std::sort(found.begin(), found.end());
  names->insert(names->end(), found.begin(), found.end());
}

bool matches_wildcard(std::string_view pattern, std::string_view name, bool fold_case) {
  // The classic walk: on a mismatch, go back to the last '*' and let it
  // take one byte more.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  // With "a*b" on "axbb", the star first takes nothing, then x, then xb, and the last b matches at
  // the end of both.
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

bool expand_wildcard(const std::string& operand, std::vector<std::string>* names) {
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
      // A plain part is appended without a look at the disk, so a returned path need not exist.
      if (!has_wildcard(part)) {
        next.push_back(prefix);
        next.back().append(part).append(separator);
        continue;
      }
      std::error_code ec;
      for (fs::directory_iterator it(fs::u8path(prefix.empty() ? "." : prefix), ec), end;
           !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().u8string();
        // As in a shell, a wildcard matches a leading '.' only when it says so.
        if (name[0] == '.' && part[0] != '.') continue;
        std::error_code kind_ec;
        if (!last && !it->is_directory(kind_ec)) continue;
        if (!matches_wildcard(part, name, FOLD_CASE)) continue;
        next.push_back(prefix);
        next.back().append(name).append(separator);
      }
    }
    std::sort(next.begin(), next.end());
    matched = std::move(next);
    // cut is npos at the last part, and cut + 1 would wrap to 0 and start the operand over.
    if (last) break;
    pos = cut + 1;
  }
  names->insert(names->end(), matched.begin(), matched.end());
  return !matched.empty();
}

}  // namespace vardeln
