#include "fmt/workspace_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmt_test_util.h"

using namespace vardeln;
using fmt_test::Fmt;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every file and directory under dir as written ten seconds ago, so that
// none of them is one that may yet change unseen. Windows sets no
// directory's time through std::filesystem, which opens it as a file.
#ifdef _WIN32
constexpr bool SETTLES = false;
#else
constexpr bool SETTLES = true;
#endif
void settle(const fs::path& dir) {
  auto then = fs::file_time_type::clock::now() - std::chrono::seconds(10);
  for (const auto& e : fs::recursive_directory_iterator(dir)) fs::last_write_time(e.path(), then);
  fs::last_write_time(dir, then);
}

size_t lists(const fmt_test::fake_files& files) {
  return static_cast<size_t>(std::count(files.calls.begin(), files.calls.end(), "list_directory"));
}

}  // namespace

// A walk is kept while what it looked at is as it was, and made again
// where a table comes or goes, an ignore file changes or comes, or
// something changed a moment ago.
TEST_F(Fmt, WorkspaceWalksAreKeptUntilTheyChange) {
  if (!SETTLES) GTEST_SKIP() << "no directory's time can be set";
  fs::create_directories(dir / "a");
  write(dir / "a" / "t.tbl", "@TABLE\r\n");
  write(dir / "a" / "u.tbl", "@TABLE\r\n");
  write(dir / ".vardelnignore", "u.tbl\n");
  settle(dir);
  fmt_test::fake_files files;
  std::unordered_map<std::string, workspace_walk> walks;
  workspace_files workspace = workspace_of(files, walks);
  std::string a = (dir / "a" / "t.tbl").string(), u = (dir / "a" / "u.tbl").string(),
              v = (dir / "a" / "v.tbl").string();
  struct {
    const char* what;
    std::function<void()> change;
    bool walked;
    std::vector<std::string> tables;
  } steps[] = {
      {"the first walk", [] {}, true, {a}},
      {"nothing changed", [] {}, false, {a}},
      {"a table made", [&] { write(v, "@TABLE\r\n"); }, true, {a, v}},
      {"just made: walked again", [] {}, true, {a, v}},
      {"settled", [&] { settle(dir); }, true, {a, v}},
      {"kept", [] {}, false, {a, v}},
      {"the ignore file written over",
       [&] {
         write(dir / ".vardelnignore", "v.tbl\n");
         settle(dir);
       },
       true,
       {a, u}},
      {"an ignore file made where there was none",
       [&] {
         write(dir / "a" / ".vardelnignore", "t.tbl\n");
         settle(dir);
       },
       true,
       {u}},
      {"a table removed",
       [&] {
         fs::remove(u);
         settle(dir);
       },
       true,
       {}},
  };
  for (const auto& step : steps) {
    step.change();
    size_t before = lists(files);
    EXPECT_EQ(workspace.tables_under(dir.string()), step.tables) << step.what;
    EXPECT_EQ(lists(files) > before, step.walked) << step.what;
  }
}

// A table read a moment ago may be written again unseen: its stamp is one
// that no look matches, so that it is read again.
TEST_F(Fmt, WorkspaceTablesJustWrittenAreReadAgain) {
  if (!SETTLES) GTEST_SKIP() << "no directory's time can be set";
  std::string t = (dir / "t.tbl").string();
  write(t, "@TABLE\r\n");
  fmt_test::fake_files files;
  std::unordered_map<std::string, workspace_walk> walks;
  workspace_files workspace = workspace_of(files, walks);
  std::string bytes;
  file_stamp read_as, looked_as;
  ASSERT_TRUE(workspace.read(t, &bytes, &read_as));
  ASSERT_TRUE(workspace.stamp(t, &looked_as));
  EXPECT_FALSE(read_as == looked_as);
  settle(dir);
  ASSERT_TRUE(workspace.read(t, &bytes, &read_as));
  ASSERT_TRUE(workspace.stamp(t, &looked_as));
  EXPECT_TRUE(read_as == looked_as);
}
