// git's conflict style read from git's own files: the lines as git reads
// them, the files in git's order, and a peer, git config itself, over
// random files of every form that git takes or refuses. Where the reader
// answers, its answer must be git's; where it cannot be sure, it must say
// so, since the merge then asks git.
#include "fmt/git_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory_files.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace vardeln;
namespace fs = std::filesystem;

namespace {

config_lookup style_in(const std::string& text) {
  config_lookup found;
  read_config_text(text, "merge", "conflictstyle", found);
  return found;
}

const config_lookup UNSET{true, false, ""};
const config_lookup UNKNOWN{false, false, ""};
config_lookup set_to(const std::string& value) { return {true, true, value}; }

// An environment of these variables alone.
env_lookup env_of(const std::map<std::string, std::string>& vars) {
  return [&vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// ./.git as git makes it, and git itself where a system's own git is.
void add_repository(fmt_test::memory_files& files) {
  files.add_file("/usr/bin/git", "");
  files.set_mode("/usr/bin/git", 0755);
  for (const char* d : {".git", ".git/objects", ".git/refs"}) files.add_directory(d);
  files.add_file(".git/HEAD", "ref: refs/heads/main\n");
}

std::string shown(const config_lookup& f) {
  return !f.known ? "unknown" : !f.set ? "unset" : "set to [" + f.value + "]";
}

}  // namespace

TEST(GitConfig, ReadsALineAsGitDoes) {
  struct {
    std::string text;
    config_lookup want;
  } cases[] = {
      {"", UNSET},
      {"[merge]\n\tconflictStyle = diff3\n", set_to("diff3")},
      // Section and key in any case; the last value wins.
      {"[MERGE]\nCONFLICTSTYLE=zdiff3\n[Merge]\nconflictstyle = diff3\n", set_to("diff3")},
      // A key on the header's line, CR LF, no newline at the end.
      {"[merge] conflictstyle = zdiff3\r\n", set_to("zdiff3")},
      {"[merge]\nconflictstyle = zdiff3", set_to("zdiff3")},
      // Comments, quotes, escapes and whitespace inside a value.
      {"[merge]\nconflictstyle = diff3 # the usual\n", set_to("diff3")},
      {"[merge]\nconflictstyle = diff3;x\n", set_to("diff3")},
      {"[merge]\nconflictstyle = \" d\\tiff3 \" x \t y # c\n", set_to(" d\tiff3  x   y")},
      {"[merge]\nconflictstyle = \"diff3 # not a comment\"\n", set_to("diff3 # not a comment")},
      {"[merge]\nconflictstyle = di\\\nff3\n", set_to("diff3")},
      {"[merge]\nconflictstyle = \n", set_to("")},
      // Another section's key, or one in a subsection, is not the setting.
      {"[merge \"x\"]\nconflictstyle = diff3\n", UNSET},
      {"[merge.x]\nconflictstyle = diff3\n", UNSET},
      {"[core]\nconflictstyle = diff3\n", UNSET},
      {"[merge]\nconflictstyles = diff3\nconflict-style = diff3\n", UNSET},
      {"conflictstyle = diff3\n", UNSET},
      {"\xEF\xBB\xBF[merge]\nconflictstyle = diff3\n", set_to("diff3")},
      // What git refuses, and what this reader leaves to git.
      {"[merge]\nconflictstyle\n", UNKNOWN},
      {"[merge]\nconflictstyle = \"diff3\n", UNKNOWN},
      {"[merge]\nconflictstyle = d\\qiff3\n", UNKNOWN},
      {"[merge]\nconflictstyle diff3\n", UNKNOWN},
      {"[merge\nconflictstyle = diff3\n", UNKNOWN},
      {"[ merge]\nconflictstyle = diff3\n", UNKNOWN},
      {"[merge \"x]\nconflictstyle = diff3\n", UNKNOWN},
      {"[]\n", UNKNOWN},
      {"[merge]\n=diff3\n", UNKNOWN},
      {"[include]\npath = other\n[merge]\nconflictstyle = diff3\n", UNKNOWN},
      {"[merge]\nconflictstyle = diff3\n[includeIf \"gitdir:/x/\"]\npath = other\n", UNKNOWN},
      {"[extensions]\nworktreeConfig = true\n", UNKNOWN},
      {std::string("[merge]\nconflictstyle = di\0ff3\n", 30), UNKNOWN},
      {"\xEF\xBB[merge]\n", UNKNOWN},
  };
  for (const auto& c : cases) {
    config_lookup got = style_in(c.text);
    EXPECT_EQ(shown(got), shown(c.want)) << c.text;
  }
  // What an earlier file set stays, unless a later one sets it again.
  config_lookup found = set_to("zdiff3");
  read_config_text("[core]\nx = 1\n", "merge", "conflictstyle", found);
  EXPECT_EQ(shown(found), "set to [zdiff3]");
}

TEST(GitConfig, FilesInGitsOrder) {
  const std::map<std::string, std::string> usual = {
      {"GIT_EXEC_PATH", "/usr/lib/git-core"}, {"HOME", "/home/u"}, {"PATH", "/nowhere:/usr/bin"}};
  const std::vector<std::string> all = {"/etc/gitconfig", "/home/u/.config/git/config",
                                        "/home/u/.gitconfig", ".git/config"};
  struct {
    std::map<std::string, std::string> changed;  // "" for a variable taken away
    std::vector<std::string> want;               // empty: not plain
  } cases[] = {
      {{}, all},
      {{{"GIT_EXEC_PATH", "/usr/libexec/git-core"}}, all},
      // Run by hand, the git that would be asked is the one on the PATH.
      {{{"GIT_EXEC_PATH", ""}}, all},
      {{{"GIT_EXEC_PATH", ""}, {"PATH", "/usr/local/bin:/usr/bin"}}, {}},
      {{{"GIT_EXEC_PATH", ""}, {"PATH", "/usr/games:/usr/bin"}}, {}},
      {{{"PATH", "/nowhere"}}, {}},
      {{{"PATH", ""}}, {}},
      {{{"GIT_CONFIG_NOSYSTEM", "1"}}, {all.begin() + 1, all.end()}},
      {{{"GIT_CONFIG_NOSYSTEM", "TRUE"}}, {all.begin() + 1, all.end()}},
      {{{"GIT_CONFIG_NOSYSTEM", "0"}}, all},
      {{{"GIT_CONFIG_NOSYSTEM", "2"}}, {}},
      {{{"XDG_CONFIG_HOME", "/x"}},
       {"/etc/gitconfig", "/x/git/config", "/home/u/.gitconfig", ".git/config"}},
      {{{"GIT_CONFIG_PARAMETERS", "'merge.vardeln.driver'='x'"}}, all},
      {{{"GIT_CONFIG_PARAMETERS", "'merge.conflictStyle'='diff3'"}}, {}},
      {{{"GIT_CONFIG_PARAMETERS", "'include.path'='/x'"}}, {}},
      {{{"GIT_EXEC_PATH", "/usr/local/libexec/git-core"}}, {}},
      {{{"HOME", ""}}, {}},
      {{{"GIT_DIR", "/r/.git"}}, {}},
      {{{"GIT_COMMON_DIR", "/r/.git"}}, {}},
      {{{"GIT_WORK_TREE", "/r"}}, {}},
      {{{"GIT_OBJECT_DIRECTORY", "/o"}}, {}},
      {{{"GIT_CONFIG", "/c"}}, {}},
      {{{"GIT_CONFIG_GLOBAL", "/c"}}, {}},
      {{{"GIT_CONFIG_SYSTEM", "/c"}}, {}},
      {{{"GIT_CONFIG_COUNT", "1"}}, {}},
      {{{"SUDO_UID", "1000"}}, {}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> vars = usual;
    for (const auto& [name, value] : c.changed) {
      if (value.empty() && name != "GIT_CONFIG_NOSYSTEM")
        vars.erase(name);
      else
        vars[name] = value;
    }
    fmt_test::memory_files files;
    add_repository(files);
    // Another git before the system's, and a file that is no program.
    files.add_file("/usr/local/bin/git", "");
    files.set_mode("/usr/local/bin/git", 0755);
    files.add_file("/usr/games/git", "");
    files.set_mode("/usr/games/git", 0700);
    files.add_file("/nowhere/git", "");
    std::vector<std::string> paths;
    bool plain = git_config_files(env_of(vars), files, 0, &paths);
    EXPECT_EQ(plain, !c.want.empty()) << testing::PrintToString(c.changed);
    if (plain) {
      EXPECT_EQ(paths, c.want) << testing::PrintToString(c.changed);
    }
  }
  // The repository must be ./.git, a directory of git's, owned by the user.
  env_lookup env = env_of(usual);
  for (const char* missing : {".git/HEAD", ".git/objects", ".git/refs", ".git"}) {
    fmt_test::memory_files files;
    add_repository(files);
    for (const char* p : {".git/HEAD", ".git/objects", ".git/refs", ".git"}) {
      if (std::string(p).compare(0, std::strlen(missing), missing) == 0) files.remove_path(p);
    }
    std::vector<std::string> paths;
    EXPECT_FALSE(git_config_files(env, files, 0, &paths)) << missing;
  }
  // A HEAD that git does not take makes it look for the repository above.
  struct {
    std::string head;
    bool plain;
  } heads[] = {{"ref: refs/heads/main\n", true},
               {"ref:\trefs/heads/main", true},
               {std::string(40, 'a') + "\n", true},
               {std::string(39, 'a') + "\n", false},
               {std::string(39, 'a') + "g\n", false},
               {"ref: heads/main\n", false},
               {"", false}};
  for (const auto& h : heads) {
    fmt_test::memory_files files;
    add_repository(files);
    files.add_file(".git/HEAD", h.head);
    std::vector<std::string> paths;
    EXPECT_EQ(git_config_files(env, files, 0, &paths), h.plain) << h.head;
  }
  fmt_test::memory_files files;
  files.add_file(".git", "gitdir: /elsewhere\n");
  std::vector<std::string> paths;
  EXPECT_FALSE(git_config_files(env, files, 0, &paths));
  add_repository(files);
  EXPECT_TRUE(git_config_files(env, files, 0, &paths));
  EXPECT_FALSE(git_config_files(env, files, 1000, &paths)) << "another user's repository";
  // Where no directory up to the root holds a repository, git reads no
  // repository's file; where one may, it is left to git.
  struct {
    const char* added;  // "" for none
    bool directory;
    std::vector<std::string> want;
  } outside[] = {
      {"", false, {all.begin(), all.end() - 1}},
      {"/home/u/work/.git", true, {}},
      {"/home/u/work/.git", false, {}},
      {"/home/u/.git", true, {}},
      {"/home/.git", false, {}},
      {"/.git", true, {}},
      {"/home/u/work/HEAD", false, {}},
      {"/home/u/HEAD", true, {}},
      {"/HEAD", false, {}},
      {"/home/u/work/sub/.git", true, {all.begin(), all.end() - 1}},
      {"/home/u/work/.gitignore", false, {all.begin(), all.end() - 1}},
  };
  for (const auto& o : outside) {
    for (uint32_t user : {0u, 1000u}) {
      fmt_test::memory_files elsewhere;
      elsewhere.add_file("/usr/bin/git", "");
      elsewhere.set_mode("/usr/bin/git", 0755);
      elsewhere.add_directory("/home/u/work");
      elsewhere.working_directory = "/home/u/work";
      if (o.directory) {
        elsewhere.add_directory(o.added);
      } else if (*o.added != '\0') {
        elsewhere.add_file(o.added, "ref: refs/heads/main\n");
      }
      std::map<std::string, std::string> vars = usual;
      if (user == 0) vars["SUDO_UID"] = "1000";
      std::vector<std::string> paths;
      bool plain = git_config_files(env_of(vars), elsewhere, user, &paths);
      EXPECT_EQ(plain, !o.want.empty()) << o.added;
      if (plain) {
        EXPECT_EQ(paths, o.want) << o.added;
      }
    }
  }
  // A file that cannot be read is left to git; one that is not there is not.
  files.add_file("/home/u/.gitconfig", "[merge]\nconflictstyle = zdiff3\n");
  files.add_file(".git/config", "[merge]\nconflictstyle = diff3\n");
  EXPECT_EQ(shown(git_config_value("merge", "conflictstyle", env, files, 0)), "set to [diff3]");
  files.remove_path(".git/config");
  EXPECT_EQ(shown(git_config_value("merge", "conflictstyle", env, files, 0)), "set to [zdiff3]");
  files.add_directory("/etc/gitconfig");
  EXPECT_EQ(shown(git_config_value("merge", "conflictstyle", env, files, 0)), "unknown");
}

#ifndef _WIN32
namespace {

// A random configuration file, of the lines that git takes and, now and
// then, of those it refuses or that this reader leaves to git, with the
// setting among them in many forms.
std::string random_config(std::mt19937& rng) {
  static const std::vector<std::string> headers[2] = {
      {"[merge]", "[Merge]", "[MERGE]", "[merge \"x\"]", "[merge.x]", "[core]", "[merge]\t",
       "[merge] conflictstyle = zdiff3", "[merge \"a\\\"b\"]", "[merge \"x\" ]"},
      {"[merge ]", "[ merge]", "[merge\"x\"]", "[]", "[include]", "[includeIf \"gitdir:/no/\"]",
       "[extensions]", "[merge \"x\\\n\"]"}};
  static const std::vector<std::string> keys[2] = {
      {"conflictstyle", "conflictStyle", "CONFLICTSTYLE", "conflict-style", "conflictstyle2",
       "renames"},
      {"worktreeConfig", "path", "1key"}};
  static const std::vector<std::string> assigns[2] = {{" = ", "=", "\t=\t", " =", "= "}, {"", " "}};
  static const std::vector<std::string> values[2] = {
      {"diff3", "zdiff3", "merge", "\"diff3\"", "di\"ff\"3", " diff3 ", "diff3 # c", "diff3;c",
       "\"diff3 # x\"", "diff\\\n3", "d\\tiff3", "", "\"\"", "a  b", "\\\"x\\\\", "x\\b",
       "\"a\\nb\"", "/nowhere/at/all", "diff3\\"},
      {"\"open", "d\\qiff3"}};
  static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", " \n", "\t# c\n", " ; c\r\n"};
  // Mostly what git takes; one part in forty is one of the others.
  auto pick = [&](const std::vector<std::string>(&from)[2]) {
    const std::vector<std::string>& set = from[rng() % 40 == 0 ? 1 : 0];
    return set[rng() % set.size()];
  };
  std::string text = rng() % 16 == 0 ? "\xEF\xBB\xBF" : "";
  int lines = static_cast<int>(rng() % 8);
  for (int i = 0; i < lines; i++) {
    switch (rng() % 6) {
      case 0:
        text += pick(headers);
        break;
      case 1:
        text += rng() % 2 ? "# a comment" : "; a comment";
        break;
      default:
        text += (rng() % 3 == 0 ? "\t" : "") + pick(keys) + pick(assigns) + pick(values);
    }
    if (i + 1 < lines || rng() % 4 != 0) text += ends[rng() % std::size(ends)];
  }
  return text;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// git config --get merge.conflictStyle, run where the driver runs and in
// no repository at all, over random files in the three places it reads:
// where the reader answers, the answer is git's, value, set or not, to the
// byte.
TEST(GitConfig, AgreesWithGitConfig) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
  fs::path dir = fs::temp_directory_path() / ("vardeln-git-config-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "repo");
  fs::create_directories(dir / "elsewhere");
  ASSERT_EQ(std::system(("git init -q " + (dir / "repo").string()).c_str()), 0);
  const fs::path home = dir / "home", xdg = dir / "xdg";
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> vars = {{"GIT_EXEC_PATH", "/usr/lib/git-core"},
                                                   {"HOME", home.string()},
                                                   {"XDG_CONFIG_HOME", xdg.string()},
                                                   {"GIT_CONFIG_NOSYSTEM", "1"},
                                                   {"PATH", path != nullptr ? path : ""}};
  env_lookup env = env_of(vars);
  const fs::path here = fs::current_path();
  fs::current_path(dir / "repo");
  std::vector<std::string> paths;
  if (!git_config_files(env, system_file_ops(), getuid(), &paths)) {
    fs::current_path(here);
    GTEST_SKIP() << "the git on the PATH is not a system's own, under /usr";
  }
  const std::string repo_config = [] {
    std::ifstream in(".git/config", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The temporary directory may lie in a repository, or in none.
  fs::current_path(dir / "elsewhere");
  const int places = git_config_files(env, system_file_ops(), getuid(), &paths) ? 2 : 1;
  const fs::path place_of[2] = {dir / "repo", dir / "elsewhere"};
  // VARDELN_PEER_SEED draws other files, VARDELN_PEER_TRIALS as many times
  // more than CI's.
  unsigned seed = 20270101;
  if (const char* s = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(s);
  std::mt19937 rng(seed);
  int answered[2] = {0, 0}, set[2] = {0, 0}, trials = 1500;
  if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) trials *= std::atoi(more);
  for (int trial = 0; trial < trials; trial++) {
    const int place = trial % places;
    fs::current_path(place_of[place]);
    std::string texts[3] = {random_config(rng), random_config(rng), random_config(rng)};
    fs::remove_all(home);
    fs::remove_all(xdg);
    if (rng() % 4) write_file(xdg / "git" / "config", texts[0]);
    if (rng() % 4) write_file(home / ".gitconfig", texts[1]);
    write_file(dir / "repo" / ".git" / "config", repo_config + texts[2]);
    config_lookup ours =
        git_config_value("merge", "conflictstyle", env, system_file_ops(), getuid());
    if (!ours.known) continue;
    answered[place]++;
    // git as the driver's git runs, with none of the suite's own settings
    // in the environment.
    std::string command =
        "env -u GIT_CONFIG_GLOBAL -u GIT_CONFIG_SYSTEM -u GIT_CONFIG -u GIT_CONFIG_PARAMETERS "
        "-u GIT_CONFIG_COUNT -u GIT_DIR HOME='" +
        home.string() + "' XDG_CONFIG_HOME='" + xdg.string() +
        "' GIT_CONFIG_NOSYSTEM=1 git config --get merge.conflictStyle 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
      ADD_FAILURE() << "git config could not be started";
      break;
    }
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string say = "in " + place_of[place].string() +
                      "\nxdg: " + testing::PrintToString(texts[0]) +
                      "\nhome: " + testing::PrintToString(texts[1]) +
                      "\nrepo: " + testing::PrintToString(texts[2]);
    if (!ours.set) {
      EXPECT_EQ(code, 1) << out << say;
      continue;
    }
    set[place]++;
    EXPECT_EQ(code, 0) << say;
    EXPECT_EQ(out, ours.value + "\n") << say;
  }
  fs::current_path(here);
  fs::remove_all(dir);
  // The reader must answer often, and find the setting often, for the
  // comparison to say anything.
  for (int place = 0; place < places; place++) {
    EXPECT_GT(answered[place], trials / places / 4) << place_of[place];
    EXPECT_GT(set[place], trials / places / 20) << place_of[place];
  }
}
#endif
