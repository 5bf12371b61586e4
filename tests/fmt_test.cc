#include "fmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos_text.h"
#include "output.h"
#include "run.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace vardeln;
namespace fs = std::filesystem;

namespace {

struct outcome {
  int status;
  std::string out, err;
};

outcome fmt(const std::vector<std::string>& args, const rewrite_ops& ops = system_rewrite_ops()) {
  std::vector<const char*> argv = {"vardeln-fmt"};
  for (const auto& a : args) argv.push_back(a.c_str());
  outcome o;
  output out, err;
  open_output(out, &o.out);
  open_output(err, &o.err);
  o.status = fmt_run(static_cast<int>(argv.size()), argv.data(), out, err, ops);
  return o;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What vardeln writes for the table.
std::string sorted_form(const std::string& bytes) {
  std::string text;
  output out;
  open_output(out, &text);
  input_source source;
  source.text = bytes;
  sort_table(source, 0, "t", 0, out);
  flush(out);
  return text;
}

// A directory of its own for each test, removed after it.
class Fmt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vardeln-fmt-test-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Copies a fixture into the directory; returns its path there.
  std::string fixture(const std::string& name) {
    fs::copy_file(fs::path(VARDELN_FMT_CASES) / name, dir / name);
    return (dir / name).string();
  }
  // The names in the directory.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t i = 0; (i = s.find(from, i)) != std::string::npos; i += to.size())
    s.replace(i, from.size(), to);
  return s;
}

}  // namespace

// Each mode over each fixture: the status, what goes to each stream (@F is
// the file's path), and whether a rewrite leaves the file in its sorted form
// or as it was.
TEST_F(Fmt, ModesOverFixtures) {
  struct {  // NOLINT(clang-analyzer-optin.performance.Padding): read as a table
    const char* file;
    const char* mode;
    int status;
    const char* err;
    bool sorted_after;  // else unchanged
  } cases[] = {
      {"sorted.tbl", "--check", 0, "", false},
      {"sorted.tbl", "", 0, "", false},
      {"unsorted.tbl", "--check", 1, "@F:5: key 'add' sorts before 'mov', the key above it\n",
       false},
      {"unsorted.tbl", "", 0, "", true},
      {"lf.tbl", "--check", 1,
       "@F:1: line ends are not CR LF (3 lines)\n"
       "@F:3: key 'a' sorts before 'b', the key above it\n"
       "@F:4: no count line '; table 2 lines'\n"
       "@F:4: no end marker line '@END'\n",
       false},
      {"lf.tbl", "", 0, "", true},
      {"drops.tbl", "--check", 1,
       "@F:3: a comment line after the last element line would be dropped\n"
       "@F:5: the end marker line's tail would be dropped\n"
       "@F:6: the lines after the end marker line would be dropped\n",
       false},
      {"drops.tbl", "", 1,
       "vardeln-fmt: @F: sorting would drop lines (--check names them); left as it is, --force "
       "rewrites it all the same\n",
       false},
      {"drops.tbl", "--force", 0, "", true},
      {"count.tbl", "--check", 1,
       "@F:3: key 'a' sorts before 'b', the key above it\n"
       "@F:4: the count line says 7, the table has 2\n"
       "@F:5: the end marker would be written as '@END'\n",
       false},
      {"count.tbl", "", 0, "", true},
      {"limit_513.tbl", "--check", 1, "@F:514: more than 512 element lines (513)\n", false},
      {"limit_513.tbl", "--force", 1,
       "vardeln-fmt: @F: 513 element lines, more than 512; left as it is\n", false},
      {"limit_513.tbl", "--diff", 1,
       "vardeln-fmt: @F: more than 512 element lines; it has no sorted form\n", false},
      {"not_a_table.tbl", "--check", 2,
       "vardeln-fmt: @F: no start marker line (@TABLE); not a table\n", false},
      {"not_a_table.tbl", "", 2, "vardeln-fmt: @F: no start marker line (@TABLE); not a table\n",
       false},
  };
  for (const auto& c : cases) {
    std::string path = fixture(c.file);
    std::string before = read(path);
    std::vector<std::string> args;
    if (*c.mode) args.emplace_back(c.mode);
    args.push_back(path);
    outcome o = fmt(args);
    std::string what = std::string(c.file) + " " + c.mode;
    EXPECT_EQ(o.status, c.status) << what;
    EXPECT_EQ(o.err, replace_all(c.err, "@F", path)) << what;
    EXPECT_EQ(o.out, "") << what;
    EXPECT_EQ(read(path), c.sorted_after ? sorted_form(before) : before) << what;
    EXPECT_EQ(listing(), std::vector<std::string>{c.file}) << what;  // no temporary file left
    fs::remove(path);
  }
}

TEST_F(Fmt, DiffLeadsToTheSortedForm) {
  std::string path = fixture("unsorted.tbl");
  outcome o = fmt({"--diff", path});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "--- " + path + "\n+++ " + path +
                       "\n@@ -1,7 +1,7 @@\n"
                       " ; opcodes\r\n @TABLE\r\n-mov 1\r\n ; the add family\r\n add 2\r\n"
                       "+mov 1\r\n ; table 2 lines\r\n @END\r\n");
  EXPECT_EQ(fmt({"--diff", fixture("sorted.tbl")}).out, "");
}

TEST_F(Fmt, MissingFilesAndDirectoriesAreTrouble) {
  std::string missing = (dir / "nofile.tbl").string();
  std::string sorted = fixture("sorted.tbl");
  outcome o = fmt({"--check", missing, dir.string(), sorted});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + missing + ": " + std::strerror(ENOENT) +
                       "\nvardeln-fmt: " + dir.string() + ": Is a directory\n");
}

TEST_F(Fmt, CommandLine) {
  struct {
    std::vector<std::string> args;
    int status;
    bool out, err;  // whether each stream holds something
  } cases[] = {
      {{"--help"}, 0, true, false},
      {{"--version"}, 0, true, false},
      {{}, 2, false, true},
      {{"--bogus", "x"}, 2, false, true},
      {{"--check", "--diff", "x"}, 2, false, true},
      {{"--check", "--force", "x"}, 2, false, true},
  };
  for (const auto& c : cases) {
    outcome o = fmt(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(!o.out.empty(), c.out) << o.out;
    EXPECT_EQ(!o.err.empty(), c.err) << o.err;
    if (c.err) {
      EXPECT_EQ(o.err.rfind("vardeln-fmt: ", 0), 0u) << o.err;
    }
  }
}

TEST_F(Fmt, NamedTwiceIsDoneOnce) {
  std::string path = fixture("unsorted.tbl");
  outcome o = fmt({"--check", path, path});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, path + ":5: key 'add' sorts before 'mov', the key above it\nvardeln-fmt: " +
                       path + ": named more than once; done once\n");
}

namespace {

int fail_errno = EIO;
std::string changed_path;

long failing_write(int, const char*, size_t) {
  errno = fail_errno;
  return -1;
}
bool failing_flush(int) {
  errno = fail_errno;
  return false;
}
bool failing_replace(const std::string&, const std::string&) {
  errno = fail_errno;
  return false;
}
// Someone else writes to the file while it is being sorted.
bool flush_while_changed(int fd) {
  std::ofstream(changed_path, std::ios::binary | std::ios::app) << "zz 9\r\n";
  return system_rewrite_ops().flush(fd);
}

}  // namespace

// Wherever the rewrite fails, the file comes through unchanged and no
// temporary file is left.
TEST_F(Fmt, FailedRewriteLeavesTheFile) {
  rewrite_ops ok = system_rewrite_ops();
  struct {
    rewrite_ops ops;
    const char* message;
  } cases[] = {
      {{failing_write, ok.flush, ok.replace}, "cannot write: "},
      {{ok.write, failing_flush, ok.replace}, "cannot write: "},
      {{ok.write, ok.flush, failing_replace}, "cannot replace it: "},
  };
  for (const auto& c : cases) {
    std::string path = fixture("unsorted.tbl");
    std::string before = read(path);
    outcome o = fmt({path}, c.ops);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": " + c.message + std::strerror(fail_errno) + "\n");
    EXPECT_EQ(read(path), before);
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
    fs::remove(path);
  }
}

TEST_F(Fmt, FileChangedMeanwhileIsLeft) {
  std::string path = fixture("unsorted.tbl");
  changed_path = path;
  std::string before = read(path);
  rewrite_ops ops = system_rewrite_ops();
  ops.flush = flush_while_changed;
  outcome o = fmt({path}, ops);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": changed while it was being sorted; left as it is\n");
  EXPECT_EQ(read(path), before + "zz 9\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
}

// A file already in its sorted form is not written at all.
TEST_F(Fmt, SortedFileIsNotTouched) {
  std::string path = fixture("sorted.tbl");
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(path, old);
  old = fs::last_write_time(path);  // as the file system keeps it
  EXPECT_EQ(fmt({path}).status, 0);
  EXPECT_EQ(fs::last_write_time(path), old);
}

#ifndef _WIN32
TEST_F(Fmt, RewriteKeepsModeAndLinks) {
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string link = (dir / "link.tbl").string();
  ASSERT_EQ(symlink("unsorted.tbl", link.c_str()), 0);
  outcome o = fmt({link});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(path), sorted_form(before));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"link.tbl", "unsorted.tbl"}));
}

TEST_F(Fmt, ReadOnlyFileIsNotRewritten) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  outcome o = fmt({path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": cannot write: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(read(path), before);
}
#endif

// Both programs open a file by its UTF-8 name, on Windows too, where the
// name goes through the wide interface.
TEST_F(Fmt, UnicodeNames) {
  const std::string name = "\xe8\xa1\xa8 \xc3\xbc.tbl";  // U+8868, a space, U+00FC
  fs::path path = dir / fs::u8path(name);
  fs::copy_file(fs::path(VARDELN_FMT_CASES) / "unsorted.tbl", path);
  std::string before = read(path);
  std::string utf8 = (dir / fs::u8path(name)).u8string();
  outcome o = fmt({"--check", utf8});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, utf8 + ":5: key 'add' sorts before 'mov', the key above it\n");
  std::string text, err_text;
  output out, err;
  open_output(out, &text);
  open_output(err, &err_text);
  const char* argv[] = {"vardeln", utf8.c_str(), nullptr};
  EXPECT_EQ(run(2, argv, out, err), 0);
  EXPECT_EQ(text, sorted_form(before));
  EXPECT_EQ(fmt({utf8}).status, 0);
  EXPECT_EQ(read(path), sorted_form(before));
}
