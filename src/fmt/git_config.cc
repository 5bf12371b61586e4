#include "fmt/git_config.h"

#include <algorithm>
#include <cerrno>

namespace vardeln {

namespace {

// git's own character classes, which are ASCII's.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_key_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '-'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text a character at a time, as git reads it: CR LF reads as LF, and
// the end as one LF more, again and again.
struct config_reader {
  std::string_view text;
  size_t at = 0;
  bool eof = false;
  char next() {
    if (at >= text.size()) {
      eof = true;
      return '\n';
    }
    char c = text[at++];
    if (c == '\r' && at < text.size() && text[at] == '\n') c = text[at++];
    return c;
  }
};

// A value after its '=', to the end of its line: quotes and escapes taken
// out, a backslash at the end of a line joining the next, a comment
// dropped, and whitespace outside quotes kept as one space each, except at
// either end. False where git refuses the line.
bool parse_value(config_reader& r, std::string* value) {
  bool quote = false, comment = false;
  size_t spaces = 0;
  for (;;) {
    char c = r.next();
    if (c == '\n') return !quote;
    if (comment) continue;
    if (is_space(c) && !quote) {
      if (!value->empty()) spaces++;
      continue;
    }
    if (!quote && (c == ';' || c == '#')) {
      comment = true;
      continue;
    }
    value->append(spaces, ' ');
    spaces = 0;
    if (c == '\\') {
      c = r.next();
      switch (c) {
        case '\n':
          continue;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'n':
          c = '\n';
          break;
        case '\\':
        case '"':
          break;
        default:
          return false;
      }
      value->push_back(c);
    } else if (c == '"') {
      quote = !quote;
    } else {
      value->push_back(c);
    }
  }
}

// A section header after its '[': the name in lower case, and ".sub" for
// a subsection in quotes. False where git refuses it.
bool parse_header(config_reader& r, std::string* name) {
  char after = ' ';
  for (;;) {
    char c = r.next();
    if (r.eof) return false;
    if (c == ']') return !name->empty();
    if (is_space(c)) {
      after = c;
      break;
    }
    if (!is_key_char(c) && c != '.') return false;
    name->push_back(lower(c));
  }
  if (name->empty()) return false;
  char c = after;
  do {
    if (c == '\n') return false;
    c = r.next();
  } while (is_space(c));
  if (c != '"') return false;
  name->push_back('.');
  for (;;) {
    c = r.next();
    if (c == '\n') return false;
    if (c == '"') break;
    if (c == '\\') {
      c = r.next();
      if (c == '\n') return false;
    }
    name->push_back(c);
  }
  return r.next() == ']';
}

bool under_usr(std::string_view path) {
  return path == "/usr/bin/git" || path == "/usr/lib/git-core/git" ||
         path == "/usr/libexec/git-core/git" || path == "/usr/lib/git-core" ||
         path == "/usr/libexec/git-core";
}

// Whether the git that would be asked, the first on the PATH, and the git
// that runs this one, which names where it is installed, are a git
// installed under /usr, as a system's own is: one that reads
// /etc/gitconfig.
bool git_under_usr(const env_lookup& env, tree_files& files) {
  const char* exec_path = env("GIT_EXEC_PATH");
  if (exec_path != nullptr && !under_usr(exec_path)) return false;
  const char* path = env("PATH");
  if (path == nullptr) return false;
  for (std::string_view rest(path);;) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    std::string git = (dir.empty() ? "." : dir) + "/git", real;
    file_status st;
    if (files.look(git, &st) && st.kind == file_kind::regular && (st.mode & 0111) != 0)
      return (st.mode & 0111) == 0111 && files.resolve(git, &real) && under_usr(real);
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

void read_config_text(std::string_view text, std::string_view section, std::string_view key,
                      config_lookup& found) {
  const std::string wanted = std::string(section) + "." + std::string(key);
  // A whole byte-order mark is skipped; a part of one is not followed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  } else if (!text.empty() && text[0] == '\xEF') {
    found.known = false;
  }
  if (text.find('\0') != std::string_view::npos) found.known = false;
  config_reader r{text};
  std::string in_section, name, value;
  bool comment = false;
  while (found.known) {
    char c = r.next();
    if (c == '\n') {
      if (r.eof) return;
      comment = false;
      continue;
    }
    if (comment || is_space(c)) continue;
    if (c == '#' || c == ';') {
      comment = true;
      continue;
    }
    if (c == '[') {
      in_section.clear();
      if (!parse_header(r, &in_section)) found.known = false;
      continue;
    }
    if (!is_alpha(c)) {
      found.known = false;
      break;
    }
    name = in_section.empty() ? std::string() : in_section + ".";
    name.push_back(lower(c));
    for (;;) {
      c = r.next();
      if (r.eof || !is_key_char(c)) break;
      name.push_back(lower(c));
    }
    while (c == ' ' || c == '\t') c = r.next();
    bool has_value = c != '\n';
    value.clear();
    if (has_value && (c != '=' || !parse_value(r, &value))) found.known = false;
    // An include reads another file, in a place and on a condition of its
    // own; a work tree's configuration is read from a file of its own.
    if (name.compare(0, 7, "include") == 0 || name == "extensions.worktreeconfig")
      found.known = false;
    if (name != wanted) continue;
    if (!has_value) found.known = false;
    found.set = true;
    found.value = value;
  }
}

namespace {

std::string lowered(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; p++) out.push_back(lower(*p));
  return out;
}

// Whether HEAD names a branch or holds a commit's id: a repository that
// git takes as one, and does not pass over for a directory above.
bool is_head(std::string_view head) {
  if (head.substr(0, 4) == "ref:") {
    size_t at = head.find_first_not_of(" \t\n\r", 4);
    return at != std::string_view::npos && head.substr(at, 5) == "refs/";
  }
  if (head.size() < 40) return false;
  for (char c : head.substr(0, 40))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Whether ./.git is the repository that git finds first: a directory of
// git's, owned, and its work tree owned, by this user, as git requires.
bool is_own_repository(tree_files& files, uint32_t user) {
  file_status top, dir, objects, refs, head_status;
  std::string head;
  if (!files.look(".", &top) || !files.look(".git", &dir) || dir.kind != file_kind::directory ||
      !files.look(".git/objects", &objects) || objects.kind != file_kind::directory ||
      !files.look(".git/refs", &refs) || refs.kind != file_kind::directory ||
      !files.read(".git/HEAD", false, &head, &head_status) || !is_head(head))
    return false;
  return top.owner == user && dir.owner == user;
}

// Whether git, run here, finds no repository at all: no directory from the
// working directory up to the root holds a .git, or a HEAD, as a
// repository of its own would. git then reads no repository's file.
bool outside_repositories(tree_files& files) {
  std::string dir;
  if (!files.resolve(".", &dir) || dir.empty() || dir[0] != '/') return false;
  for (;;) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string within = dir == "/" ? "" : dir;
    for (const char* name : {"/.git", "/HEAD"}) {
      file_status st;
      if (files.look(within + name, &st) || (errno != ENOENT && errno != ENOTDIR)) return false;
    }
    if (within.empty()) return true;
    dir.erase(std::max<size_t>(dir.rfind('/'), 1));
  }
}

}  // namespace

bool git_config_files(const env_lookup& env, tree_files& files, uint32_t user,
                      std::vector<std::string>* paths) {
  auto given = [&](const char* name) { return env(name) != nullptr; };
  // Settings given in the environment, and files named there, are read
  // otherwise; git -c is read only where it cannot name the setting, or
  // include a file that does.
  for (const char* name :
       {"GIT_CONFIG", "GIT_CONFIG_SYSTEM", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_COUNT", "GIT_DIR",
        "GIT_COMMON_DIR", "GIT_WORK_TREE", "GIT_OBJECT_DIRECTORY"})
    if (given(name)) return false;
  if (const char* params = env("GIT_CONFIG_PARAMETERS")) {
    std::string named = lowered(params);
    if (named.find("include") != std::string::npos ||
        named.find("conflictstyle") != std::string::npos)
      return false;
  }
  if (!git_under_usr(env, files)) return false;
  paths->clear();
  const char* no_system = env("GIT_CONFIG_NOSYSTEM");
  std::string skip = no_system != nullptr ? lowered(no_system) : "0";
  if (skip == "0" || skip == "false" || skip == "no" || skip == "off" || skip.empty()) {
    paths->push_back("/etc/gitconfig");
  } else if (skip != "1" && skip != "true" && skip != "yes" && skip != "on") {
    return false;
  }
  const char* home = env("HOME");
  if (home == nullptr || *home == '\0') return false;
  const char* xdg = env("XDG_CONFIG_HOME");
  paths->push_back(xdg != nullptr && *xdg != '\0' ? std::string(xdg) + "/git/config"
                                                  : std::string(home) + "/.config/git/config");
  paths->push_back(std::string(home) + "/.gitconfig");
  // A sudo user is another than the one who owns the repository.
  if (!(user == 0 && given("SUDO_UID")) && is_own_repository(files, user)) {
    paths->push_back(".git/config");
    return true;
  }
  return outside_repositories(files);
}

config_lookup git_config_value(std::string_view section, std::string_view key,
                               const env_lookup& env, tree_files& files, uint32_t user) {
  config_lookup found;
  std::vector<std::string> paths;
  if (!git_config_files(env, files, user, &paths)) {
    found.known = false;
    return found;
  }
  for (const std::string& path : paths) {
    std::string text;
    file_status status;
    if (!files.read(path, false, &text, &status)) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      found.known = false;
      return found;
    }
    read_config_text(text, section, key, found);
    if (!found.known) return found;
  }
  return found;
}

}  // namespace vardeln
