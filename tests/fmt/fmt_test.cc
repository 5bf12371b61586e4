#include "fmt/fmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fmt_test_util.h"
#include "memory_files.h"
#include "vardeln_command_line.h"

using namespace fmt_test;

// Each mode over each fixture, tests/fmt_cases/NAME.tbl, against its golden
// file NAME.MODE.golden: the status, both streams and the file after the
// run, each with its size, byte for byte. A file that a rewrite sorted is
// rewritten again, and must come back unchanged. With VARDELN_UPDATE_CASES=1
// the golden files are written from the program instead, to be reviewed
// with git diff.
TEST_F(Fmt, ModesOverGoldenFiles) {
  const struct {
    const char* name;
    std::vector<std::string> options;
  } modes[] = {{"check", {"--check"}},
               {"diff", {"--diff"}},
               {"list", {"--list"}},
               {"rewrite", {}},
               {"force", {"--force"}},
               {"check_diff", {"--check", "--diff", "-q"}},
               {"github", {"--check", "--format=github"}},
               {"json", {"--check", "--format=json"}},
               {"sarif", {"--check", "--format=sarif"}},
               {"list_json", {"--list", "--format=json"}}};
  const fs::path cases = VARDELN_FMT_CASES;
  const bool update = std::getenv("VARDELN_UPDATE_CASES") != nullptr &&
                      std::string(std::getenv("VARDELN_UPDATE_CASES")) == "1";
  // An editor that turned CR LF into LF would make every table sorted but
  // for its line ends; the fixtures are bytes.
  ASSERT_NE(read(cases / "unsorted.tbl").find("\r\n"), std::string::npos);
  std::vector<std::string> tables;
  for (const auto& e : fs::directory_iterator(cases))
    if (e.path().extension() == ".tbl") tables.push_back(e.path().filename().string());
  std::sort(tables.begin(), tables.end());
  ASSERT_GE(tables.size(), 10u);
  for (const std::string& table : tables) {
    for (const auto& m : modes) {
      memory_files files;
      files.add_file(table, read(cases / table));
      std::vector<std::string> args = m.options;
      args.push_back(table);
      outcome o = fmt(args, files);
      std::string after = files.bytes_of(table);
      std::string got = "status " + std::to_string(o.status) + "\nstdout " +
                        std::to_string(o.out.size()) + "\n" + o.out + "stderr " +
                        std::to_string(o.err.size()) + "\n" + o.err + "file " +
                        std::to_string(after.size()) + "\n" + after;
      fs::path golden = cases / (fs::path(table).stem().string() + "." + m.name + ".golden");
      if (update) write(golden, got);
      EXPECT_EQ(got, read(golden)) << golden.filename().string();
      // The golden file's table, rewritten again, is as it was.
      if (after != read(cases / table)) {
        // Swapped in, and what came out was the table as it was read.
        ASSERT_GE(files.log.size(), 3u);
        EXPECT_EQ(files.log[files.log.size() - 3], "exchange " + table)
            << golden.filename().string();
        outcome again = fmt({table}, files);
        EXPECT_EQ(again.status, 0) << golden.filename().string() << ": " << again.err;
        EXPECT_EQ(files.bytes_of(table), after) << golden.filename().string();
        EXPECT_EQ(files.log.back(), "read " + table) << golden.filename().string();
      }
      EXPECT_EQ(files.files(), std::vector<std::string>{table}) << golden.filename().string();
    }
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

// Names that would break a header or a message line are quoted; a name with
// a space ends at a tab, as diff(1) writes it.
TEST_F(Fmt, NamesInHeadersAndMessages) {
  struct {
    std::string name, header, shown;
  } cases[] = {
      {"a b.tbl", "a b.tbl\t", "a b.tbl"},
      {"trailing .tbl ", "\"trailing .tbl \"", "trailing .tbl "},
#ifndef _WIN32
      {"a\tb.tbl", "\"a\\tb.tbl\"", "\"a\\tb.tbl\""},
      {"new\nline.tbl", "\"new\\nline.tbl\"", "\"new\\nline.tbl\""},
      {"a\rb.tbl", "\"a\\rb.tbl\"", "\"a\\rb.tbl\""},
      {"q\"uote\\.tbl", "\"q\\\"uote\\\\.tbl\"", "\"q\\\"uote\\\\.tbl\""},
      {"bell\x07\x7f.tbl", "\"bell\\007\\177.tbl\"", "\"bell\\007\\177.tbl\""},
#endif
  };
  fs::path here = fs::current_path();
  fs::current_path(dir);
  for (const auto& c : cases) {
    fixture("unsorted.tbl", c.name);
    outcome o = fmt({"--diff", c.name});
    EXPECT_EQ(o.out.substr(0, o.out.find("@@")), "--- " + c.header + "\n+++ " + c.header + "\n")
        << c.name;
    o = fmt({"--check", "-q", c.name});
    EXPECT_EQ(o.err, c.shown + ":5:1: warning: key 'add' sorts before 'mov', the key above it\n")
        << c.name;
    fs::remove(c.name);
  }
  fs::current_path(here);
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

// Both programs open a file by its UTF-8 name, on Windows too, where the
// name goes through the wide interface.
TEST_F(Fmt, UnicodeNames) {
  const std::string name = "\xe8\xa1\xa8 \xc3\xbc.tbl";  // U+8868, a space, U+00FC
  fs::path path = dir / fs::u8path(name);
  fs::copy_file(fs::path(VARDELN_FMT_CASES) / "unsorted.tbl", path);
  std::string before = read(path);
  std::string utf8 = (dir / fs::u8path(name)).u8string();
  outcome o = fmt({"--check", "-q", utf8});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, utf8 + ":5:1: warning: key 'add' sorts before 'mov', the key above it\n");
  std::string text, err_text;
  output out, err;
  open_output(out, &text);
  open_output(err, &err_text);
  const char* argv[] = {"vardeln", utf8.c_str(), nullptr};
  EXPECT_EQ(run(2, argv, out, err, input_file_ops()), 0);
  EXPECT_EQ(text, sorted_form(before));
  EXPECT_EQ(fmt({utf8}).status, 0);
  EXPECT_EQ(read(path), sorted_form(before));
}

// --check begins with what blocks a rewrite, and names no more than 20 keys
// out of order.
TEST_F(Fmt, FindingsBeginWithWhatBlocks) {
  std::string table = "@TABLE\r\n";
  for (int i = 600; i > 0; i--) table += "k" + std::to_string(1000 + i) + "\r\n";
  table += "; table 600 lines\r\n@END\r\n";
  outcome o = fmt({"--check", "-"}, system_file_ops(), table);
  EXPECT_EQ(o.status, 1);
  std::string want = "<stdin>:514:1: error: more than 512 element lines (600)\n";
  for (int line = 3; line < 23; line++)
    want += "<stdin>:" + std::to_string(line) + ":1: warning: key 'k" +
            std::to_string(1601 - line + 1) + "' sorts before 'k" +
            std::to_string(1601 - line + 2) + "', the key above it\n";
  // The count of the rest sits on the first of them.
  want += "<stdin>:23:1: warning: 579 more keys out of order\n";
  EXPECT_EQ(o.err,
            want + "1 of 1 table not in sorted form; 1 needs a hand first, as the errors say\n");
  EXPECT_EQ(fmt({"--check", "-q", "-"}, system_file_ops(), table).err, want);
  // Every kind is cut short: here CRs inside lines, an error each.
  std::string crs = "@TABLE\r\n";
  for (int i = 10; i < 33; i++) crs += "k" + std::to_string(i) + "\r " + std::to_string(i) + "\r\n";
  crs += "; table 23 lines\r\n@END\r\n";
  o = fmt({"--check", "--quiet", "-"}, system_file_ops(), crs);
  want.clear();
  for (int line = 2; line < 22; line++)
    want += "<stdin>:" + std::to_string(line) +
            ":4: error: a carriage return inside the line would be dropped\n";
  EXPECT_EQ(o.err, want + "<stdin>:22:4: error: 3 more lines that sorting would drop\n");
}
