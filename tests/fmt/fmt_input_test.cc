// vardeln-fmt's other inputs: standard input, directories and wildcards.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fmt_test_util.h"
#include "memory_files.h"

using namespace fmt_test;

namespace {

std::string fixture_bytes_of(const char* name) { return read(fs::path(VARDELN_FMT_CASES) / name); }

}  // namespace

// "-" is standard input, sorted to standard output; where a rewrite would
// refuse, the input comes back as it is, so that an editor's buffer is
// never cut.
TEST_F(Fmt, StandardInput) {
  auto fixture_bytes = [](const char* name) { return read(fs::path(VARDELN_FMT_CASES) / name); };
  const std::string unsorted = fixture_bytes("unsorted.tbl"), drops = fixture_bytes("drops.tbl"),
                    conflict = fixture_bytes("conflict.tbl"),
                    long_table = fixture_bytes("limit_513.tbl");
  const std::string usorted = sorted_form(unsorted);
  struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-"}, unsorted, 0, usorted, ""},
      {{"-"}, usorted, 0, usorted, ""},
      {{"-"},
       drops,
       1,
       drops,
       "vardeln-fmt: <stdin>: sorting would drop lines (--check names them); left as it is, "
       "--force rewrites it all the same\n"},
      {{"--force", "-"}, drops, 0, sorted_form(drops), ""},
      {{"-"},
       "no table\r\n",
       2,
       "no table\r\n",
       "vardeln-fmt: <stdin>: no start marker line (@TABLE); not a table\n"},
      {{"--name", "t.tbl", "-"},
       conflict,
       1,
       conflict,
       "vardeln-fmt: t.tbl: merge conflict markers, line 3; resolve them first\n"},
      {{"-"},
       long_table,
       1,
       long_table,
       "vardeln-fmt: <stdin>: 513 element lines, more than 512; left as it is\n"},
      {{"--check", "-"},
       unsorted,
       1,
       "",
       "<stdin>:5:1: warning: key 'add' sorts before 'mov', the key above it\n"
       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n"},
      {{"--check", "--name", "a\tb.tbl", "-"},
       unsorted,
       1,
       "",
       "\"a\\tb.tbl\":5:1: warning: key 'add' sorts before 'mov', the key above it\n"
       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n"},
      {{"--check", "-"}, usorted, 0, "", ""},
      // An editor's new, empty buffer comes back as it is, without a word.
      {{"-"}, "", 0, "", ""},
      // Among findings, "not a table" reads as one; a BOM before text is
      // no start marker either.
      {{"--check", "-"},
       "",
       2,
       "",
       "<stdin>:1:1: error: no start marker line (@TABLE); not a table\n"},
      {{"--check", "-"},
       "\xEF\xBB\xBFjust text\r\n",
       2,
       "",
       "<stdin>:1:1: error: no start marker line (@TABLE); not a table\n"},
      {{"-"},
       "\xEF\xBB\xBFjust text\r\n",
       2,
       "\xEF\xBB\xBFjust text\r\n",
       "vardeln-fmt: <stdin>: no start marker line (@TABLE); not a table\n"},
      // Standard input is read once.
      {{"--check", "-", "-"},
       unsorted,
       1,
       "",
       "<stdin>:5:1: warning: key 'add' sorts before 'mov', the key above it\n"
       "vardeln-fmt: <stdin>: named more than once; done once\n"
       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n"},
      {{"--list", "-"},
       unsorted,
       1,
       "<stdin>\n",
       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n"},
      {{"--list", "-q", "-"}, unsorted, 1, "<stdin>\n", ""},
      // --check beside a list or a diff: its findings on standard error.
      {{"--check", "--list", "-"},
       unsorted,
       1,
       "<stdin>\n",
       "<stdin>:5:1: warning: key 'add' sorts before 'mov', the key above it\n"
       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n"},
      {{"--diff", "--check", "-q", "-"},
       unsorted,
       1,
       "--- <stdin>\n+++ <stdin>\n@@ -1,7 +1,7 @@\n ; opcodes\r\n @TABLE\r\n-mov 1\r\n ; the add "
       "family\r\n add 2\r\n+mov 1\r\n ; table 2 lines\r\n @END\r\n",
       "<stdin>:5:1: warning: key 'add' sorts before 'mov', the key above it\n"},
      // A diff says which lines it drops.
      {{"--diff", "-"},
       drops,
       1,
       "--- <stdin>\n+++ <stdin>\n@@ -1,6 +1,4 @@\n @TABLE\r\n a 1\r\n-; forgotten\r\n"
       " ; table 1 lines\r\n-@END of table\r\n-trailer\r\n+@END\r\n",
       "<stdin>:3:1: error: a comment line after the last element line would be dropped\n"
       "<stdin>:5:1: error: the end marker line's tail would be dropped\n"
       "<stdin>:6:1: error: the lines after the end marker line would be dropped\n"},
      {{"--list", "--name", "t.tbl", "-"}, usorted, 0, "", ""},
      {{"--diff", "--name", "t.tbl", "-"},
       unsorted,
       1,
       "--- t.tbl\n+++ t.tbl\n@@ -1,7 +1,7 @@\n ; opcodes\r\n @TABLE\r\n-mov 1\r\n ; the add "
       "family\r\n"
       " add 2\r\n+mov 1\r\n ; table 2 lines\r\n @END\r\n",
       ""},
  };
  for (const auto& c : cases) {
    outcome o = fmt(c.args, system_file_ops(), c.input);
    std::string what = c.args[0] + " " + c.input.substr(0, 20);
    EXPECT_EQ(o.status, c.status) << what;
    EXPECT_EQ(o.out, c.out) << what;
    EXPECT_EQ(o.err, c.err) << what;
  }
}

// git's diff filter: the sorted form where sorting only moves lines, and
// the file as it is wherever the sorted form would hide a change: lines
// that sorting drops or adds, line ends, conflict markers.
TEST_F(Fmt, Textconv) {
  const std::string sorted = crlf("@TABLE|add 2|mov 1|; table 2 lines|@END|");
  const std::string cases[][2] = {
      {crlf("@TABLE|mov 1|add 2|; table 2 lines|@END|"), sorted},
      {sorted, sorted},
      {crlf("; x|@TABLE|mov 1|; c|add 2|; table 2 lines|@END|"),
       crlf("; x|@TABLE|; c|add 2|mov 1|; table 2 lines|@END|")},
      // As they are:
      {crlf("@TABLE|mov 1|add 2|; table 2 lines|@END|trailer|"), ""},
      {crlf("@TABLE|mov 1|add 2|; table 3 lines|@END|"), ""},
      {crlf("@TABLE|mov 1|add 2|@END|"), ""},
      {"@TABLE\nmov 1\nadd 2\n; table 2 lines\n@END\n", ""},
      {crlf("@TABLE|mov 1|<<<<<<< ours|add 2|=======|add 3|>>>>>>> theirs|; table 5 lines|@END|"),
       ""},
      // Markers counted as the sorter counts them: sorting would only
      // reorder the lines, and still scatter the markers.
      {crlf("@TABLE|mov 1|<<<<<<< ours|add 2|=======|add 3|>>>>>>> theirs|; table 6 lines|@END|"),
       ""},
      {"no table\n", ""},
      {"", ""},
      {fixture_bytes_of("limit_513.tbl"), ""},
  };
  memory_files files;
  for (const auto& c : cases) {
    files.add_file("t.tbl", c[0]);
    outcome o = fmt({"--textconv", "t.tbl"}, files);
    EXPECT_EQ(o.status, 0) << c[0];
    EXPECT_EQ(o.out, c[1].empty() ? c[0] : c[1]) << c[0];
    EXPECT_EQ(o.err, "") << c[0];
  }
  outcome o = fmt({"--textconv", "none.tbl"}, files);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: none.tbl: " + std::string(std::strerror(ENOENT)) + "\n");
  EXPECT_EQ(files.log, std::vector<std::string>(std::size(cases), "read t.tbl"));
  o = fmt({"--textconv", "a", "b"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "vardeln-fmt: --textconv takes one FILE");
  // A name after "--" is a name, whatever it reads as.
  files.add_file("-x.tbl", cases[0][0]);
  o = fmt({"--textconv", "--", "-x.tbl"}, files);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, sorted);
}

// An exclude means what the same line means in a .gitignore: --exclude in
// the current directory, --exclude-from in its file's; and it leaves out the
// same tables whether they are reached from ".", from a directory or by
// name.
TEST_F(Fmt, Excludes) {
  memory_files files;
  for (const char* f : {"tables/t.tbl", "tables/vendor/v.tbl", "tables/deep/vendor/w.tbl",
                        "vendor/v.tbl", "a/x.tbl", "b/x.tbl/in.tbl"})
    files.add_file(f, fixture_bytes_of("unsorted.tbl"));
  files.add_file("globs", "# generated tables\n\nvendor\r\nb/x.tbl\n");
  files.add_file("tables/globs", "/t.tbl\n");
  const std::string all =
      "a/x.tbl b/x.tbl/in.tbl tables/deep/vendor/w.tbl tables/t.tbl tables/vendor/v.tbl "
      "vendor/v.tbl ";
  struct {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"."}, all, ""},
      // Anchored where it has a slash: the same tables from everywhere.
      {{"--exclude", "tables/vendor", "."},
       "a/x.tbl b/x.tbl/in.tbl tables/deep/vendor/w.tbl tables/t.tbl vendor/v.tbl ",
       ""},
      {{"--exclude", "tables/vendor", "tables"}, "tables/deep/vendor/w.tbl tables/t.tbl ", ""},
      {{"--exclude", "tables/vendor", "tables/vendor/v.tbl", "tables/t.tbl"}, "tables/t.tbl ", ""},
      {{"--exclude", "**/vendor", "."}, "a/x.tbl b/x.tbl/in.tbl tables/t.tbl ", ""},
      {{"--exclude", "**/vendor", "tables"}, "tables/t.tbl ", ""},
      {{"--exclude", "**/vendor", "tables/deep/vendor/w.tbl", "a/x.tbl"}, "a/x.tbl ", ""},
      {{"--exclude", "vendor/*", "."},
       "a/x.tbl b/x.tbl/in.tbl tables/deep/vendor/w.tbl tables/t.tbl tables/vendor/v.tbl ",
       ""},
      {{"--exclude", "vendor/*", "vendor"},
       "",
       "vardeln-fmt: vendor: no *.tbl file in it that is not excluded\n"},
      {{"--exclude", "vendor", "vendor"},
       "",
       "vardeln-fmt: vendor: no *.tbl file in it that is not excluded\n"},
      {{"--exclude", "/vendor", "."},
       "a/x.tbl b/x.tbl/in.tbl tables/deep/vendor/w.tbl tables/t.tbl tables/vendor/v.tbl ",
       ""},
      {{"--exclude", "/vendor", "tables/vendor/v.tbl", "vendor/v.tbl"}, "tables/vendor/v.tbl ", ""},
      // A trailing slash is for directories alone.
      {{"--exclude", "x.tbl/", "."},
       "a/x.tbl tables/deep/vendor/w.tbl tables/t.tbl tables/vendor/v.tbl vendor/v.tbl ",
       ""},
      {{"--exclude", "x.tbl/", "a/x.tbl", "b/x.tbl/in.tbl"}, "a/x.tbl ", ""},
      // '!' takes back, but never below a directory left out; the last
      // pattern that matches decides.
      {{"--exclude", "*.tbl", "--exclude", "!t.tbl", "."}, "tables/t.tbl ", ""},
      {{"--exclude", "!t.tbl", "--exclude", "*.tbl", "tables/t.tbl", "a/x.tbl"}, "", ""},
      {{"--exclude", "vendor", "--exclude", "!vendor/v.tbl", "."},
       "a/x.tbl b/x.tbl/in.tbl tables/t.tbl ",
       ""},
      {{"--exclude", "*.[tx]bl", "--exclude", "!in.tbl", "--exclude", "!b/x.tbl", "."},
       "b/x.tbl/in.tbl ",
       ""},
      // A file of excludes is a .gitignore in its own directory.
      {{"--exclude-from", "tables/globs", "."},
       "a/x.tbl b/x.tbl/in.tbl tables/deep/vendor/w.tbl tables/vendor/v.tbl vendor/v.tbl ",
       ""},
      {{"--exclude-from", "globs", "."}, "a/x.tbl tables/t.tbl ", ""},
      {{"--exclude-from", "globs", "./b//x.tbl/in.tbl", "tables/t.tbl"}, "tables/t.tbl ", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--list", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    outcome o = fmt(args, files);
    std::string listed, what;
    for (const std::string& a : c.args) what += a + " ";
    for (char ch : o.out) listed += ch == '\n' ? ' ' : ch == '\\' ? '/' : ch;
    size_t at;
    while ((at = listed.find("./")) != std::string::npos) listed.erase(at, 2);
    EXPECT_EQ(listed, c.out) << what;
    EXPECT_EQ(o.err, c.err) << what;
  }
}

// A directory names the *.tbl files under it, in byte order of their paths,
// but for directories whose names begin with '.'; a file named directly is
// taken whatever its name.
TEST_F(Fmt, DirectoriesNameTheirTables) {
  memory_files files;
  const std::string unsorted = fixture_bytes_of("unsorted.tbl");
  for (const char* f : {"b/t.tbl", "a/z/t.tbl", "a/t.tbl", "A.tbl", ".git/t.tbl", "a/.hidden/t.tbl",
                        "a/t.txt", "a/ttbl"})
    files.add_file(f, unsorted);
  outcome o = fmt({"--list", "-q", ".", "a/t.txt"}, files);
  EXPECT_EQ(o.status, 1);
#ifdef _WIN32
  EXPECT_EQ(o.out, ".\\A.tbl\n.\\a\\t.tbl\n.\\a\\z\\t.tbl\n.\\b\\t.tbl\na/t.txt\n");
#else
  EXPECT_EQ(o.out, "./A.tbl\n./a/t.tbl\n./a/z/t.tbl\n./b/t.tbl\na/t.txt\n");
#endif
  files.log.clear();
  EXPECT_EQ(fmt({"-q", "a"}, files).status, 0);
  // The tables under a are each read and swapped for their sorted form,
  // which takes out the table as it was read; the one in a directory whose
  // name begins with '.' is not even read.
  EXPECT_EQ(files.log,
            (std::vector<std::string>{
                "read a/t.tbl", "create_temp beside a/t.tbl", "exchange a/t.tbl", "read a/.temp9",
                "remove a/.temp9", "read a/z/t.tbl", "create_temp beside a/z/t.tbl",
                "exchange a/z/t.tbl", "read a/z/.temp11", "remove a/z/.temp11"}));
  EXPECT_EQ(files.bytes_of("a/t.tbl"), sorted_form(unsorted));
  EXPECT_EQ(files.bytes_of("a/z/t.tbl"), sorted_form(unsorted));
  EXPECT_EQ(files.bytes_of("a/.hidden/t.tbl"), unsorted);
  EXPECT_EQ(fmt({"--list", "a"}, files).out, "");
  // A directory named with its separator names its tables with one.
  EXPECT_EQ(fmt({"--list", "-q", "b/"}, files).out, "b/t.tbl\n");
  // A directory that yields no table is trouble, not a pass: CI would stay
  // green with nothing checked.
  files.add_directory("empty");
  files.add_file("only/t.txt", unsorted);
  files.add_file("vendor/v.tbl", unsorted);
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--check", "empty"}, "vardeln-fmt: empty: no *.tbl file in it that is not excluded\n"},
           {{"--check", "only"}, "vardeln-fmt: only: no *.tbl file in it that is not excluded\n"},
           {{"--check", "--exclude", "v.tbl", "vendor", "a"},
            "vardeln-fmt: vendor: no *.tbl file in it that is not excluded\n"}}) {
    outcome none = fmt(args, files);
    EXPECT_EQ(none.status, 2) << err;
    EXPECT_EQ(none.err, err);
    EXPECT_EQ(none.out, "");
  }
}

#ifdef _WIN32
// cmd leaves wildcards to the program.
TEST_F(Fmt, WildcardsAreExpanded) {
  fixture("unsorted.tbl", "u1.tbl");
  fixture("unsorted.tbl", "u2.TBL");
  fixture("sorted.tbl", "s.tbl");
  fs::path here = fs::current_path();
  fs::current_path(dir);
  outcome o = fmt({"--list", "*.tbl", "nothing*.tbl"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "u1.tbl\nu2.TBL\n");
  EXPECT_EQ(o.err,
            "vardeln-fmt: nothing*.tbl: no file matches\n"
            "2 of 3 tables not in sorted form; vardeln-fmt FILE... sorts them\n");
  // In any part of the path, as the README has it: tables\*\*.tbl.
  fs::create_directories(dir / "tables" / "a");
  fs::create_directories(dir / "tables" / "b");
  fixture("unsorted.tbl", "tables/a/t.tbl");
  fixture("sorted.tbl", "tables/b/t.tbl");
  o = fmt({"--list", "-q", "tables\\*\\*.tbl"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "tables\\a\\t.tbl\n");
  EXPECT_EQ(o.err, "");
  fs::current_path(here);
}
#endif
