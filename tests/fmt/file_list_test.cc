#include "fmt/file_list.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmt_test_util.h"

using namespace vardeln;
namespace fs = std::filesystem;

// Each test's directory is its own, so that two runs of the suite at once
// do not share one.
class FileList : public fmt_test::Fmt {};

TEST_F(FileList, Wildcards) {
  struct {
    const char *pattern, *name;
    bool match, folded;
  } cases[] = {
      {"*.tbl", "a.tbl", true, true},
      {"*.tbl", ".tbl", true, true},
      {"*.tbl", "a.tbl.x", false, false},
      {"*.tbl", "A.TBL", false, true},
      {"a?c", "abc", true, true},
      {"a?c", "ac", false, false},
      {"*", "", true, true},
      {"a*b*c", "aXbYbZc", true, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"**x", "x", true, true},
      {"", "", true, true},
      {"", "a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_wildcard(c.pattern, c.name, false), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(matches_wildcard(c.pattern, c.name, true), c.folded) << c.pattern << " " << c.name;
  }
  EXPECT_TRUE(has_wildcard("a/*.tbl"));
  EXPECT_TRUE(has_wildcard("?"));
  EXPECT_FALSE(has_wildcard("a.tbl"));
}

// A wildcard in any part of a path, as cmd leaves it to the program: each
// part stands for the directories that it matches, the last for files too.
TEST_F(FileList, WildcardsInEveryPart) {
  for (const char* d : {"tables/a", "tables/b", "tables/.hidden", "other/a"})
    fs::create_directories(dir / d);
  for (const char* f :
       {"tables/a/x.tbl", "tables/a/y.txt", "tables/b/z.tbl", "tables/.hidden/h.tbl",
        "tables/top.tbl", "tables/.c.tbl", "other/a/o.tbl", "tablesa.tbl"})
    std::ofstream(dir / f) << "@TABLE\n";
  fs::path here = fs::current_path();
  fs::current_path(dir);
#ifdef _WIN32
  const std::string s = "\\";
#else
  const std::string s = "/";
#endif
  struct {
    std::string operand;
    std::vector<std::string> names;
  } cases[] = {
      {"tables" + s + "*" + s + "*.tbl",
       {"tables" + s + "a" + s + "x.tbl", "tables" + s + "b" + s + "z.tbl"}},
      {"*" + s + "a" + s + "*.tbl",
       {"other" + s + "a" + s + "o.tbl", "tables" + s + "a" + s + "x.tbl"}},
      {"tables" + s + "*", {"tables" + s + "a", "tables" + s + "b", "tables" + s + "top.tbl"}},
      {"tables" + s + ".*" + s + "*.tbl", {"tables" + s + ".hidden" + s + "h.tbl"}},
      {"t?bles" + s + "top.tbl", {"tables" + s + "top.tbl"}},
      // A leading '.' is matched only by a '.', and a directory's files are
      // joined to it with its separator.
      {"tables" + s + "*.tbl", {"tables" + s + "top.tbl"}},
      {"tables" + s + ".*.tbl", {"tables" + s + ".c.tbl"}},
      {"none" + s + "*.tbl", {}},
      {"tables" + s + "*.tbl" + s + "*", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(expand_wildcard(system_file_ops(), c.operand, &names), !c.names.empty()) << c.operand;
    EXPECT_EQ(names, c.names) << c.operand;
  }
  fs::current_path(here);
  fs::remove_all(dir);
}

#ifndef _WIN32
// A walk takes regular files alone, a link to one too: never a FIFO, which
// would wait for a writer, nor a link to a directory, whatever their names.
TEST_F(FileList, AWalkTakesRegularFiles) {
  fs::create_directories(dir / "sub");
  for (const char* f : {".tbl", "t.tbl", "sub/s.tbl", "t.txt", "U.TBL", "sub/m.Tbl", "x.tb", "tbl"})
    std::ofstream(dir / f) << "@TABLE\n";
  ASSERT_EQ(mkfifo((dir / "p.tbl").c_str(), 0600), 0);
  fs::create_directory_symlink(dir / "sub", dir / "dir.tbl");
  fs::create_symlink(dir / "t.tbl", dir / "link.tbl");
  std::vector<std::string> names;
  std::vector<walk_error> errors;
  tables_under(system_file_ops(), dir.string(), {}, "", &names, &errors);
  const std::string d = dir.string() + "/";
  EXPECT_EQ(names, (std::vector<std::string>{d + ".tbl", d + "U.TBL", d + "link.tbl",
                                             d + "sub/m.Tbl", d + "sub/s.tbl", d + "t.tbl"}));
  EXPECT_TRUE(errors.empty());
  fs::remove_all(dir);
}
#endif
