/*
 * Turns the lines of ignore files into patterns and decides from them whether a path is left out.
 * add_ignore_line appends to rules.patterns, so the order of calls is the order of precedence:
 * last_match goes through the list from its end and stops at the first hit. ignored puts the
 * directories above a path to last_match before the path itself. The matching is done by glob_at,
 * which tries the possible lengths of a star by calling itself and compares bytes, not characters.
 * Paths and bases must both have the form that whole_path gives, since a base is compared as a
 * plain prefix.
 */
#include "fmt/ignore_rules.h"

#include "text/ascii.h"

namespace vardeln {

namespace {

bool same_char(char a, char b, bool fold_case) {
  return a == b || (fold_case && to_upper(static_cast<unsigned char>(a)) ==
                                     to_upper(static_cast<unsigned char>(b)));
}

// A bracket expression at glob[0] == '[' against c: whether it matches, and
// its length in *size; 0 there where it is no bracket expression (no ']'),
// and the '[' is taken as it is.
bool bracket_matches(std::string_view glob, char c, bool fold_case, size_t* size) {
  size_t i = 1;
  bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
  if (negated) i++;
  bool matched = false;
  // first is true for one round only, so a ']' right after "[" or "[!" is a member and not the
  // end: "[]a]" matches ']' or 'a'.
  for (bool first = true; i < glob.size(); first = false) {
    if (glob[i] == ']' && !first) {
      *size = i + 1;
      // The test for '/' comes after the negation, so that "[!a]" does not match a '/' either.
      return matched != negated && c != '/';
    }
    if (glob.compare(i, 2, "[:") == 0) {
      size_t end = glob.find(":]", i + 2);
      if (end != std::string_view::npos) {
        std::string_view name = glob.substr(i + 2, end - i - 2);
        unsigned char u = static_cast<unsigned char>(c);
        bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'), digit = u >= '0' && u <= '9';
        if ((name == "alpha" && alpha) || (name == "digit" && digit) ||
            (name == "alnum" && (alpha || digit)) || (name == "upper" && u >= 'A' && u <= 'Z') ||
            (name == "lower" && u >= 'a' && u <= 'z') || (name == "space" && is_blank(u)))
          matched = true;
        // A class name not in the list above matches nothing but is still stepped over whole.
        i = end + 2;
        continue;
      }
    }
    char low = glob[i];
    if (low == '\\' && i + 1 < glob.size()) low = glob[++i];
    char high = low;
    // A '-' just before the ']' is a plain member. In "[a-c]" i goes from 1 to 3 here and to the
    // ']' at 4 below; an escaped upper end, as in "[a-\z]", takes one step more.
    if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
      high = glob[i + 2];
      if (high == '\\' && i + 3 < glob.size()) high = glob[++i + 2];
      i += 2;
    }
    unsigned char lo = static_cast<unsigned char>(low), hi = static_cast<unsigned char>(high),
                  u = static_cast<unsigned char>(c);
    // The bytes are compared unsigned, so those from 0x80 up sort above ASCII. lo <= hi keeps a
    // reversed range such as "[a-Z]" empty when case is folded, where it would otherwise become A
    // to Z.
    if ((u >= lo && u <= hi) ||
        (fold_case && to_upper(u) >= to_upper(lo) && to_upper(u) <= to_upper(hi) && lo <= hi))
      matched = true;
    i++;
  }
  *size = 0;
  return false;
}

// at_part_start says whether path begins a part, which the views alone cannot tell once their
// fronts are cut off; only there is "**" more than a '*'.
bool glob_at(std::string_view glob, std::string_view path, bool at_part_start, bool fold_case) {
  while (!glob.empty()) {
    char g = glob[0];
    if (g == '*') {
      // Two stars or more, as git reads them, are "**".
      size_t stars = glob.find_first_not_of('*');
      if (stars == std::string_view::npos) stars = glob.size();
      if (stars >= 2 && at_part_start && (glob.size() == stars || glob[stars] == '/')) {
        // "**" as a whole part: everything, or any number of directories.
        if (glob.size() == stars) return true;
        std::string_view rest = glob.substr(stars + 1);
        for (size_t i = 0;; i++) {
          if ((i == 0 || path[i - 1] == '/') && glob_at(rest, path.substr(i), true, fold_case))
            return true;
          if (i == path.size()) return false;
        }
      }
      while (!glob.empty() && glob[0] == '*') glob.remove_prefix(1);
      // The star takes i bytes, from none up to the next '/' or the end. Passing false is enough,
      // as the stars are gone from the front of glob and the flag is set anew after the next byte.
      for (size_t i = 0;; i++) {
        if (glob_at(glob, path.substr(i), false, fold_case)) return true;
        if (i == path.size() || path[i] == '/') return false;
      }
    }
    if (path.empty()) return false;
    size_t used = 1;
    if (g == '?') {
      if (path[0] == '/') return false;
    } else if (g == '[') {
      size_t size;
      bool m = bracket_matches(glob, path[0], fold_case, &size);
      if (size == 0 && path[0] != '[') return false;
      if (size != 0 && !m) return false;
      if (size != 0) used = size;
    } else {
      // The escaped character is compared literally, so "\*" matches a star alone. A '\' at the
      // very end of the glob stands for itself.
      if (g == '\\' && glob.size() > 1) glob.remove_prefix(1), g = glob[0];
      if (!same_char(g, path[0], fold_case)) return false;
    }
    at_part_start = path[0] == '/';
    glob.remove_prefix(used);
    path.remove_prefix(1);
  }
  return path.empty();
}

bool same_text(std::string_view a, std::string_view b, bool fold_case) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!same_char(a[i], b[i], fold_case)) return false;
  return true;
}

}  // namespace

void add_ignore_line(ignore_rules& rules, std::string_view line, const std::string& base) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return;
  // Trailing blanks go, unless the last is escaped.
  while (!line.empty() && line.back() == ' ' &&
         !(line.size() >= 2 && line[line.size() - 2] == '\\'))
    line.remove_suffix(1);
  ignore_pattern p;
  p.base = base;
  if (line[0] == '!') {
    p.negated = true;
    line.remove_prefix(1);
  } else if (line.size() >= 2 && line[0] == '\\' && (line[1] == '!' || line[1] == '#')) {
    line.remove_prefix(1);
  }
  if (!line.empty() && line.back() == '/') {
    p.directory_only = true;
    line.remove_suffix(1);
  }
  // Taken after the trailing slash is gone but before the leading one is: "/a" and "a/b" are
  // anchored, "a/" is not.
  p.anchored = line.find('/') != std::string_view::npos;
  if (!line.empty() && line[0] == '/') line.remove_prefix(1);
  if (line.empty()) return;
  p.glob = std::string(line);
  rules.patterns.push_back(std::move(p));
}

// Works on the text alone and asks nothing of the file system. "../t.tbl" from "/home/u" gives
// "home/t.tbl"; a ".." with nothing left to drop is ignored.
std::string whole_path(std::string_view path, std::string_view cwd) {
#ifdef _WIN32
  constexpr std::string_view SEPARATORS = "/\\";
  bool relative = !(path.size() >= 2 && path[1] == ':') &&
                  !(!path.empty() && SEPARATORS.find(path[0]) != std::string_view::npos);
#else
  constexpr std::string_view SEPARATORS = "/";
  bool relative = path.empty() || path[0] != '/';
#endif
  std::vector<std::string_view> parts;
  auto split = [&](std::string_view p) {
    for (size_t from = 0; from <= p.size();) {
      size_t cut = p.find_first_of(SEPARATORS, from);
      if (cut == std::string_view::npos) cut = p.size();
      std::string_view part = p.substr(from, cut - from);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      from = cut + 1;
    }
  };
  if (relative) split(cwd);
  split(path);
  std::string whole;
  for (std::string_view part : parts) {
    if (!whole.empty()) whole += '/';
    whole.append(part);
  }
  return whole;
}

int last_match(const ignore_rules& rules, std::string_view path, bool is_directory) {
  for (size_t k = rules.patterns.size(); k-- > 0;) {
    const ignore_pattern& p = rules.patterns[k];
    if (p.directory_only && !is_directory) continue;
    std::string_view rel = path;
    // A pattern is about what is below its directory.
    if (!p.base.empty()) {
      // The '/' after the base is required, so that base "a/b" does not take in "a/bc/t".
      if (rel.size() <= p.base.size() || rel[p.base.size()] != '/' ||
          !same_text(p.base, rel.substr(0, p.base.size()), rules.fold_case))
        continue;
      rel.remove_prefix(p.base.size() + 1);
    }
    // An unanchored glob holds no '/', so it is held against the last name only. Without a '/',
    // rfind gives npos, and npos + 1 is 0: the whole of rel.
    if (!p.anchored) rel = rel.substr(rel.rfind('/') + 1);
    if (matches_glob(p.glob, rel, rules.fold_case)) return p.negated ? -1 : 1;
  }
  return 0;
}

// Whether the rules leave out path, looking at the path alone, where the
// directories above it are known not to be left out.
static bool ignored_here(const ignore_rules& rules, std::string_view path, bool is_directory) {
  return last_match(rules, path, is_directory) > 0;
}

bool ignored(const ignore_rules& rules, std::string_view path, bool is_directory) {
  for (size_t cut = path.find('/'); cut != std::string_view::npos; cut = path.find('/', cut + 1))
    if (ignored_here(rules, path.substr(0, cut), true)) return true;
  return ignored_here(rules, path, is_directory);
}

bool matches_glob(std::string_view glob, std::string_view path, bool fold_case) {
  return glob_at(glob, path, true, fold_case);
}

}  // namespace vardeln
