// What --exclude and --exclude-from leave out, against git itself: random
// trees of tables and random .gitignore patterns, the tables that git would
// not ignore listed by git ls-files, and the same set found by a walk from
// the top, by walks from each directory, and by naming each file.
#include "fmt/ignore_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fmt/file_list.h"
#include "system/file_ops.h"
#include "test_util.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace vardeln;
namespace fs = std::filesystem;

TEST(IgnoreRules, Globs) {
  struct {
    const char *glob, *path;
    bool match;
  } cases[] = {
      {"*.tbl", "a.tbl", true},
      {"*.tbl", "a/b.tbl", false},
      {"a/*", "a/b", true},
      {"a/*", "a/b/c", false},
      {"**/v", "v", true},
      {"**/v", "a/b/v", true},
      {"**/v", "av", false},
      {"a/**", "a/b/c", true},
      {"a/**", "a", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"a**b", "axxb", true},
      {"a**b", "ax/b", false},
      {"?.tbl", "t.tbl", true},
      {"?.tbl", "/.tbl", false},
      {"[ab].tbl", "b.tbl", true},
      {"[!ab].tbl", "b.tbl", false},
      {"[!ab].tbl", "c.tbl", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]x", "]x", true},
      {"[[:digit:]]x", "7x", true},
      {"[[:digit:]]x", "ax", false},
      {"a[/]b", "a/b", false},
      {"\\*.tbl", "*.tbl", true},
      {"\\*.tbl", "a.tbl", false},
      {"[ab", "[ab", true},
      {"*", "", true},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches_glob(c.glob, c.path, false), c.match) << c.glob << " " << c.path;
  EXPECT_TRUE(matches_glob("*.TBL", "a.tbl", true));
  EXPECT_FALSE(matches_glob("*.TBL", "a.tbl", false));
}

TEST(IgnoreRules, Lines) {
  ignore_rules rules;
  for (const char* line : {"# a comment", "", "  ", "\\#hash", "trailing  ", "escaped\\ ", "/top/",
                           "!not", "\\!bang", "a/b\r"})
    add_ignore_line(rules, line, "w");
  ASSERT_EQ(rules.patterns.size(), 7u);
  const ignore_pattern& hash = rules.patterns[0];
  EXPECT_EQ(hash.glob, "#hash");
  EXPECT_EQ(rules.patterns[1].glob, "trailing");
  EXPECT_EQ(rules.patterns[2].glob, "escaped\\ ");
  const ignore_pattern& top = rules.patterns[3];
  EXPECT_EQ(top.glob, "top");
  EXPECT_TRUE(top.anchored && top.directory_only && !top.negated);
  EXPECT_TRUE(rules.patterns[4].negated);
  EXPECT_EQ(rules.patterns[4].glob, "not");
  EXPECT_FALSE(rules.patterns[5].negated);
  EXPECT_EQ(rules.patterns[5].glob, "!bang");
  EXPECT_EQ(rules.patterns[6].glob, "a/b");
  EXPECT_TRUE(rules.patterns[6].anchored);
  for (const ignore_pattern& p : rules.patterns) EXPECT_EQ(p.base, "w");
}

TEST(IgnoreRules, WholePaths) {
  EXPECT_EQ(whole_path("a/./b//c/", "/w"), "w/a/b/c");
  EXPECT_EQ(whole_path("../x", "/w/d"), "w/x");
  EXPECT_EQ(whole_path(".", "/w"), "w");
  EXPECT_EQ(whole_path("", "/"), "");
#ifndef _WIN32
  EXPECT_EQ(whole_path("/abs/x", "/w"), "abs/x");
#endif
}

#ifndef _WIN32
namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool is_table(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".tbl";
}

class IgnorePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
    // Nothing of the user's own configuration, excludes above all, for git
    // and for the walk, which asks git for core.excludesFile.
    environment.emplace(scoped_environment::values{{"HOME", "/nonexistent"},
                                                   {"XDG_CONFIG_HOME", "/nonexistent"},
                                                   {"GIT_CONFIG_NOSYSTEM", "1"}});
    dir = fs::temp_directory_path() / ("vardeln-ignore-peer-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(git("init -q"), 0);
    // The user's excludes, in a file of the clone's own, out of the tree.
    ASSERT_EQ(git("config core.excludesFile '" + (dir / ".git" / "user-excludes").string() + "'"),
              0);
  }
  void TearDown() override {
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir);
  }
  int git(const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && git " + args;
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir;
  std::optional<scoped_environment> environment;
};

}  // namespace

TEST_F(IgnorePeer, RandomTreesAndPatterns) {
  unsigned seed = 1;
  if (const char* s = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(s);
  std::mt19937 rng(seed);
  const char* dirs[] = {"a", "b", "vendor", "x.tbl", "deep"};
  const char* files[] = {"t.tbl", "x.tbl", "v.tbl", "A.TBL", "a.tbl", "n.txt"};
  const char* parts[] = {"a",     "b",  "vendor", "x.tbl", "deep", "*.tbl", "t*",
                         "?.tbl", "**", "[ab]",   "*",     "v*",   "A.TBL", "*.[tT]bl"};
  const std::string top = whole_path(dir.string(), "/");
  int trials = 400, ignored_some = 0;
  if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) trials *= std::atoi(more);
  for (int t = 0; t < trials; t++) {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != ".git") fs::remove_all(e.path());
    // Nothing tracked from the last tree.
    ASSERT_EQ(git("rm -rq --cached . >/dev/null 2>&1 || true"), 0);
    // A tree of a dozen files, up to three directories deep.
    std::set<std::string> made_dirs = {""};
    std::vector<std::string> made_files;
    for (int k = 0; k < 12; k++) {
      std::string d;
      for (int depth = static_cast<int>(rng() % 4); depth > 0; depth--)
        d += std::string(dirs[rng() % 5]) + "/";
      std::string f = d + files[rng() % 6];
      // A directory named like a file there already is left out.
      if (fs::exists(dir / f) ||
          fs::is_regular_file(dir / d.substr(0, d.empty() ? 0 : d.size() - 1)))
        continue;
      std::error_code ec;
      fs::create_directories(dir / d, ec);
      if (ec) continue;
      std::ofstream(dir / f) << "@TABLE\n";
      made_files.push_back(f);
      for (size_t cut = d.find('/'); cut != std::string::npos; cut = d.find('/', cut + 1))
        made_dirs.insert(d.substr(0, cut));
    }
    // Patterns at the top, and now and then more in a directory below.
    auto pattern = [&] {
      std::string p = rng() % 5 == 0 ? "!" : "";
      if (rng() % 5 == 0) p += "/";
      for (int n = 1 + static_cast<int>(rng() % 3), i = 0; i < n; i++)
        p += (i > 0 ? "/" : "") + std::string(parts[rng() % 14]);
      if (rng() % 5 == 0) p += "/";
      return p;
    };
    // The ignore files, weakest first, as git ranks them: the user's
    // excludes, the clone's, then each .gitignore from the top down.
    std::vector<std::pair<std::string, std::string>> ignore_files;  // file, text
    for (const char* excludes : {".git/user-excludes", ".git/info/exclude"})
      ignore_files.emplace_back(excludes, rng() % 3 == 0 ? pattern() + "\n" : "");
    std::string text;
    for (int n = 1 + static_cast<int>(rng() % 4); n > 0; n--) text += pattern() + "\n";
    ignore_files.emplace_back(".gitignore", text);
    if (rng() % 2 == 0 && made_dirs.size() > 1) {
      auto it = made_dirs.begin();
      std::advance(it, 1 + rng() % (made_dirs.size() - 1));
      ignore_files.emplace_back(*it + "/.gitignore", pattern() + "\n" + pattern() + "\n");
    }
    ignore_rules rules;
    std::string what;
    for (const auto& [file, lines] : ignore_files) {
      std::ofstream(dir / file) << lines;
      what.append("[").append(file).append("] ").append(lines);
      std::string d = file.rfind('/') == std::string::npos || file.compare(0, 5, ".git/") == 0
                          ? ""
                          : file.substr(0, file.rfind('/'));
      size_t from = 0;
      for (size_t nl; (nl = lines.find('\n', from)) != std::string::npos; from = nl + 1)
        add_ignore_line(rules, std::string_view(lines).substr(from, nl - from),
                        whole_path(d, dir.string()));
    }
    // Now and then a directory at the top is a work tree of its own, with
    // ignore rules of its own, which the walk reads alone there.
    std::string nested;
    for (const std::string& d : made_dirs)
      if (!d.empty() && d.find('/') == std::string::npos && rng() % 4 == 0) nested = d;
    if (!nested.empty()) {
      ASSERT_EQ(git("-C '" + nested + "' init -q"), 0);
      std::string lines = pattern() + "\n";
      std::ofstream(dir / nested / ".gitignore") << lines;
      what.append("[nested " + nested + "/.gitignore] ").append(lines);
    }
    auto inside = [&](const std::string& f) {
      return !nested.empty() && f.compare(0, nested.size() + 1, nested + "/") == 0;
    };
    // Some files tracked, ignored or not, each by its own work tree: git's
    // rules never leave those out.
    std::set<std::string> tracked;
    for (const std::string& f : made_files)
      if (rng() % 4 == 0) {
        std::string where = inside(f) ? "-C '" + nested + "' " : "";
        std::string rel = inside(f) ? f.substr(nested.size() + 1) : f;
        std::string command = where;
        command.append("add -f -- '").append(rel).append("'");
        ASSERT_EQ(git(command), 0);
        tracked.insert(f);
      }
    auto ls_files = [&](const std::string& where, const std::string& prefix,
                        std::set<std::string>* into) {
      ASSERT_EQ(git("-C '" + where + "' ls-files --cached --others --exclude-standard >" +
                    (dir / ".git" / "ls-files.out").string()),
                0);
      std::string out = read_file(dir / ".git" / "ls-files.out");
      size_t from = 0;
      for (size_t nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string f = prefix + out.substr(from, nl - from);
        if (is_table(f.substr(f.rfind('/') + 1))) into->insert(f);
      }
    };
    std::set<std::string> want;
    ls_files(".", "", &want);
    if (!nested.empty()) ls_files(nested, nested + "/", &want);
    ignored_some += want.size() <
                    static_cast<size_t>(std::count_if(
                        made_files.begin(), made_files.end(),
                        [](const std::string& f) { return is_table(f.substr(f.rfind('/') + 1)); }));
    auto relative = [&](const std::vector<std::string>& names) {
      std::set<std::string> rel;
      for (const std::string& n : names) rel.insert(n.substr(dir.string().size() + 1));
      return rel;
    };
    // A walk from the top, which reads the ignore files itself.
    const ignore_rules none;
    std::vector<std::string> names;
    std::vector<walk_error> errors;
    tables_under(system_file_ops(), dir.string(),
                 rules_for_walk(system_file_ops(), top, none, false), top, &names, &errors);
    EXPECT_EQ(relative(names), want) << "from the top; " << what;
    // Walks from each directory at the top that is not left out, with the
    // top's ignore files as those of a directory above; the tables at the
    // top as a walk from it takes them.
    names.clear();
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name == ".git") continue;
      std::string whole = whole_path(name, dir.string());
      walk_rules above = rules_for_walk(system_file_ops(), whole, none, false);
      if (e.is_directory()) {
        // A directory that git's rules leave out is walked for the files git
        // tracks in it alone, as a walk from above it goes into it.
        bool tracked_only = name != nested && ignored(rules, whole, true) &&
                            tracked_by_git(above).dirs.count(whole) != 0;
        std::vector<std::string> under;
        if (tracked_only || !walk_leaves_out(above, whole, true))
          tables_under(system_file_ops(), e.path().string(), above, whole, &under, &errors);
        for (const std::string& n : under)
          if (!tracked_only || tracked.count(n.substr(dir.string().size() + 1)) != 0)
            names.push_back(n);
      } else if (is_table(name) && !walk_leaves_out(above, whole, false)) {
        names.push_back(e.path().string());
      }
    }
    EXPECT_EQ(relative(names), want) << "from each directory; " << what;
    // With --no-ignore, every table.
    names.clear();
    tables_under(system_file_ops(), dir.string(),
                 rules_for_walk(system_file_ops(), top, none, true), top, &names, &errors);
    std::set<std::string> every;
    for (const std::string& f : made_files)
      if (is_table(f.substr(f.rfind('/') + 1))) every.insert(f);
    EXPECT_EQ(relative(names), every) << "--no-ignore; " << what;
    // Each file by its name, as the patterns alone take it: a tracked one
    // is never left out. The nested work tree's files are not asked.
    std::set<std::string> named, want_outside;
    for (const std::string& f : made_files)
      if (is_table(f.substr(f.rfind('/') + 1)) && !inside(f) &&
          (tracked.count(f) != 0 || !ignored(rules, whole_path(f, dir.string()), false)))
        named.insert(f);
    for (const std::string& f : want)
      if (!inside(f)) want_outside.insert(f);
    EXPECT_EQ(named, want_outside) << "by name; " << what;
    EXPECT_TRUE(errors.empty());
    if (HasFailure()) return;
  }
  // The patterns left something out in most trees, not in all.
  EXPECT_GT(ignored_some, trials / 4);
  EXPECT_LT(ignored_some, trials);
}
#endif
