#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "system/change_watch.h"

namespace fs = std::filesystem;
using vardeln::change_watch;

namespace {

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A tree of w/t.tbl and w/sub/u.tbl, watched as a walk watches it: the
// directories it lists, and an ignore file that is not there. Made on a
// memory file system where there is one, since a container's own may be
// one whose changes are not all told.
class ChangeWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    top = base / ("vardeln-watch-" + std::to_string(getpid()));
    fs::remove_all(top);
    w = top / "w";
    fs::create_directories(w / "sub");
    write(w / "t.tbl", "@TABLE\r\n");
    write(w / "sub" / "u.tbl", "@TABLE\r\n");
  }
  void TearDown() override { fs::remove_all(top); }

  std::unique_ptr<change_watch> watched() {
    std::unique_ptr<change_watch> watch = vardeln::system_change_watch();
    watch->watch_directory(w.string());
    watch->watch_directory((w / "sub").string());
    watch->watch_file((w / ".vardelnignore").string());
    watch->watch_file((w / "t.tbl").string());
    return watch;
  }

  fs::path top, w;
};

}  // namespace

// Each change to what is watched is told once; reading is no change.
TEST_F(ChangeWatch, TellsEachChangeOnce) {
  struct {
    const char* what;
    std::function<void()> change;
    bool quiet;
  } cases[] = {
      {"nothing", [] {}, true},
      {"a table read", [&] { std::ifstream(w / "t.tbl").get(); }, true},
      {"a directory listed", [&] { fs::directory_iterator{w}; }, true},
      {"a file outside", [&] { write(top / "x", "x"); }, true},
      {"a table written", [&] { write(w / "t.tbl", "@TABLE\r\nmov 1\r\n"); }, false},
      {"a table below written", [&] { write(w / "sub" / "u.tbl", ""); }, false},
      {"a table's mode changed",
       [&] { fs::permissions(w / "t.tbl", fs::perms::owner_exec, fs::perm_options::add); }, false},
      {"the ignore file made", [&] { write(w / ".vardelnignore", "t.tbl\n"); }, false},
      {"a table removed", [&] { fs::remove(w / "t.tbl"); }, false},
      {"a table renamed", [&] { fs::rename(w / "t.tbl", w / "v.tbl"); }, false},
      {"a table moved in", [&] { fs::rename(top / "x", w / "x.tbl"); }, false},
      {"a directory made", [&] { fs::create_directory(w / "sub" / "d"); }, false},
      {"the top directory renamed", [&] { fs::rename(w, top / "v"); }, false},
      {"the top directory replaced",
       [&] {
         fs::rename(w, top / "v");
         fs::create_directories(w / "sub");
       },
       false},
  };
  for (const auto& c : cases) {
    SetUp();
    std::unique_ptr<change_watch> watch = watched();
    ASSERT_TRUE(watch->quiet()) << c.what << ": this file system tells no change";
    write(top / "x", "x");
    ASSERT_TRUE(watch->quiet()) << c.what;
    c.change();
    EXPECT_EQ(watch->quiet(), c.quiet) << c.what;
    if (c.quiet) continue;
    // Told once, and quiet from then on where it is watched again as a
    // walk would watch it.
    watch->watch_directory(w.string());
    watch->watch_directory((w / "sub").string());
    EXPECT_TRUE(watch->quiet()) << c.what << ", told before";
  }
}

// What a watch cannot see makes it never quiet: a link, which leads where
// nothing is watched; a file with another link, written through it; a file
// system that is not this machine's alone.
TEST_F(ChangeWatch, IsNeverQuietWhereItCannotSee) {
  struct {
    const char* what;
    std::function<void(change_watch&)> watch;
  } cases[] = {
      {"a link to a table",
       [&](change_watch& watch) {
         fs::create_symlink(w / "t.tbl", w / "l.tbl");
         watch.watch_file((w / "l.tbl").string());
       }},
      {"a table with two links",
       [&](change_watch& watch) {
         fs::create_hard_link(w / "t.tbl", top / "t2");
         watch.watch_file((w / "t.tbl").string());
       }},
      {"a directory of the kernel's", [](change_watch& watch) { watch.watch_directory("/proc"); }},
  };
  for (const auto& c : cases) {
    SetUp();
    std::unique_ptr<change_watch> watch = vardeln::system_change_watch();
    watch->watch_directory(w.string());
    ASSERT_TRUE(watch->quiet()) << c.what;
    c.watch(*watch);
    EXPECT_FALSE(watch->quiet()) << c.what;
    EXPECT_FALSE(watch->quiet()) << c.what << ", asked again";
  }
}

// A directory or a file that is not there yet is told of by the directory
// that would hold it, when it comes, and nothing else written there is.
TEST_F(ChangeWatch, TellsOfWhatComesWhereNothingWas) {
  std::unique_ptr<change_watch> watch = vardeln::system_change_watch();
  watch->watch_directory((w / "later" / "deeper").string());
  watch->watch_file((w / "sub" / ".gitignore").string());
  ASSERT_TRUE(watch->quiet());
  write(w / "other", "");
  write(w / "sub" / "other", "");
  EXPECT_TRUE(watch->quiet()) << "others written beside";
  fs::create_directory(w / "later");
  EXPECT_FALSE(watch->quiet()) << "the directory come";
  write(w / "sub" / ".gitignore", "");
  EXPECT_FALSE(watch->quiet()) << "the file come";
}
