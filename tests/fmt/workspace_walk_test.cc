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
  workspace_memory kept;
  workspace_files workspace = workspace_of(files, kept);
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
  workspace_memory kept;
  workspace_files workspace = workspace_of(files, kept);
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

// Where the system tells of changes, the workspace is quiet after a walk
// and a read until something that they looked at changes: a table, a
// directory, an ignore file where there was none. A table with another
// link may be written through it unseen: from then on it is never quiet.
// Where nothing tells, it is never quiet.
TEST_F(Fmt, WorkspaceIsQuietUntilWhatItLookedAtChanges) {
  fs::create_directories(dir / "a");
  std::string t = (dir / "a" / "t.tbl").string();
  write(t, "@TABLE\r\n");
  std::unique_ptr<change_watch> watch = system_change_watch();
  workspace_memory kept;
  kept.watch = watch.get();
  fmt_test::fake_files files;
  workspace_files workspace = workspace_of(files, kept);
  auto walk_and_read = [&] {
    std::string bytes;
    file_stamp stamp;
    workspace.tables_under(dir.string());
    workspace.read(t, &bytes, &stamp);
  };
#if defined(_WIN32) || defined(VARDELN_GENERIC_POSIX)
  // Nothing tells of changes here: every request looks again.
  walk_and_read();
  EXPECT_FALSE(workspace.quiet());
  walk_and_read();
  EXPECT_FALSE(workspace.quiet());
  return;
#endif
  ASSERT_TRUE(workspace.quiet());
  walk_and_read();
  if (!workspace.quiet()) GTEST_SKIP() << "this file system does not tell every change";
  struct {
    const char* what;
    std::function<void()> change;
    bool quiet;
  } steps[] = {
      {"nothing changed", [] {}, true},
      {"a table written", [&] { write(t, "@TABLE\r\nmov 1\r\n"); }, false},
      {"an ignore file made where there was none",
       [&] { write(dir / "a" / ".vardelnignore", "t.tbl\n"); }, false},
      {"a table made", [&] { write(dir / "a" / "u.tbl", "@TABLE\r\n"); }, false},
      {"a file written that nothing looked at",
       [&] { write(fs::temp_directory_path() / ("vardeln-other-" + dir.filename().string()), ""); },
       true},
      {"a table given another link", [&] { fs::create_hard_link(t, dir / "t2"); }, false},
      {"never quiet since", [] {}, false},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(workspace.quiet(), step.quiet) << step.what;
    walk_and_read();
  }
  fs::remove(fs::temp_directory_path() / ("vardeln-other-" + dir.filename().string()));
}
