// vardeln-fmt's other inputs: standard input, directories, wildcards and
// the three files of a merge.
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

// --merge writes the merge into OURS through the rewrite, and says what is
// left to do.
TEST_F(Fmt, Merge) {
  // The three versions in memory, as git's temporary files would be.
  memory_files files;
  const std::string base = "base", ours = "ours", theirs = "theirs";
  const std::string base_table = crlf("@TABLE|add 1|mov 2|; table 2 lines|@END|");
  struct {
    std::string ours, theirs;
    std::vector<std::string> options;
    int status;
    std::string merged, err;
  } cases[] = {
      {crlf("@TABLE|add 1|and 3|mov 2|; table 3 lines|@END|"),
       crlf("@TABLE|add 1|mov 2|xor 4|; table 3 lines|@END|"),
       {},
       0,
       crlf("@TABLE|add 1|and 3|mov 2|xor 4|; table 4 lines|@END|"),
       ""},
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       crlf("@TABLE|add 1|mov 6|; table 2 lines|@END|"),
       {"--marker-size", "4", "--name", "t.tbl"},
       1,
       crlf("@TABLE|add 1|<<<<<<< ours|mov 5|=======|mov 6|>>>>>>> theirs|; table 3 lines|@END|"),
       "vardeln-fmt: t.tbl: conflict markers of 4 characters would be read as element lines; "
       "written with 7\n"
       "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, 'vardeln-fmt t.tbl' "
       "sorts it and writes its count line anew\n"},
      // git's 7 for a size of 0 or less, and git's longest sizes taken.
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       crlf("@TABLE|add 1|mov 6|; table 2 lines|@END|"),
       {"--marker-size", "-1", "--name", "t.tbl"},
       1,
       crlf("@TABLE|add 1|<<<<<<< ours|mov 5|=======|mov 6|>>>>>>> theirs|; table 3 lines|@END|"),
       "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, 'vardeln-fmt t.tbl' "
       "sorts it and writes its count line anew\n"},
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       crlf("@TABLE|add 1|mov 6|; table 2 lines|@END|"),
       {"--marker-size", "10000", "--name", "t.tbl"},
       1,
       crlf("@TABLE|add 1|" + std::string(10000, '<') + " ours|mov 5|" + std::string(10000, '=') +
            "|mov 6|" + std::string(10000, '>') + " theirs|; table 3 lines|@END|"),
       "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, 'vardeln-fmt t.tbl' "
       "sorts it and writes its count line anew\n"},
      // git refuses binary files: OURS is left as it was, and git marks the
      // conflict.
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       std::string("@TABLE\r\nadd\0 1\r\n; table 1 lines\r\n@END\r\n", 35),
       {"--name", "t.tbl"},
       1,
       crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       "vardeln-fmt: t.tbl: cannot merge binary files; left as it is\n"},
      {crlf("@TABLE|add 1|mov 2|; table 2 lines|@END|rest|"),
       crlf("@TABLE|add 1|mov 2|xor 4|; table 3 lines|@END|"),
       {"--name", "t.tbl"},
       0,
       crlf("@TABLE|add 1|mov 2|xor 4|; table 3 lines|@END|rest|"),
       "vardeln-fmt: t.tbl: merged line by line: ours holds what sorting would drop\n"},
      // As git merge-file merges it: theirs replaced the table.
      {crlf("@TABLE|add 1|mov 2|; table 2 lines|@END|"),
       "no table|",
       {"--name", "t.tbl"},
       0,
       "no table|",
       "vardeln-fmt: t.tbl: merged line by line: theirs is no table\n"},
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       "no table|",
       {"--name", "t.tbl", "--diff3", "-L", "HEAD", "-L", "base", "-L", "side"},
       1,
       // The last line has no newline; the marker after it begins a line.
       crlf("<<<<<<< HEAD|@TABLE|add 1|mov 5|; table 2 lines|@END|") + "||||||| base\r\n" +
           crlf("@TABLE|add 1|mov 2|; table 2 lines|@END|=======|") +
           "no table|\r\n>>>>>>> side\r\n",
       "vardeln-fmt: t.tbl: merged line by line: theirs is no table\n"
       "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, 'vardeln-fmt t.tbl' "
       "sorts it and writes its count line anew\n"},
  };
  for (const auto& c : cases) {
    files.add_file(base, base_table);
    files.add_file(ours, c.ours);
    files.add_file(theirs, c.theirs);
    std::vector<std::string> args = {"--merge", base, ours, theirs};
    args.insert(args.end(), c.options.begin(), c.options.end());
    outcome o = fmt(args, files);
    EXPECT_EQ(o.status, c.status) << c.merged;
    EXPECT_EQ(files.bytes_of(ours), c.merged);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(files.bytes_of(theirs), c.theirs);
    EXPECT_EQ(files.files(), (std::vector<std::string>{"base", "ours", "theirs"}));
  }
  // Where no merge can be written, OURS is left as it is, and the message
  // names it as --name does.
  std::string before = files.bytes_of(ours);
  files.remove_path(theirs);
  outcome o = fmt({"--merge", base, ours, theirs, "--name", "t.tbl"}, files);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: t.tbl: cannot read " + theirs + ": " + std::strerror(ENOENT) +
                       "; left as it is\n");
  // A directory is no version, whichever it stands for.
  files.add_directory(theirs);
  o = fmt({"--merge", base, ours, theirs, "--name", "t.tbl"}, files);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "vardeln-fmt: t.tbl: cannot read " + theirs + ": Is a directory; left as it is\n");
  o = fmt({"--merge", base, theirs, ours, "--name", "t.tbl"}, files);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "vardeln-fmt: t.tbl: cannot read " + theirs + ": Is a directory; left as it is\n");
  EXPECT_EQ(files.bytes_of(ours), before);
  // A clean merge of more element lines than a table may hold is written
  // sorted, ending as a table does, and says so with status 1, so that git
  // does not commit it unseen.
  auto body = [](int from, int n) {
    std::string b;
    for (int i = from; i < from + n; i++) b += "k" + std::to_string(1000 + i) + " 1|";
    return b;
  };
  auto table_of = [&](const std::string& b, int n) {
    return crlf("@TABLE|" + b + "; table " + std::to_string(n) + " lines|@END|");
  };
  files.remove_path(theirs);
  files.add_file(base, table_of(body(0, 500), 500));
  files.add_file(ours, table_of(body(0, 510), 510));
  files.add_file(theirs, table_of(body(0, 500) + body(600, 10), 510));
  o = fmt({"--merge", base, ours, theirs, "--name", "t.tbl"}, files);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(files.bytes_of(ours), table_of(body(0, 510) + body(600, 10), 520));
  EXPECT_EQ(o.err,
            "vardeln-fmt: t.tbl: the merge has 520 element lines, more than 512; written sorted, "
            "with its count line and @END\n");
  // A merge to exactly as many element lines as a table may hold is clean,
  // and one more is not, merged by key or line by line (a trailer, and a
  // count line that neither side wrote anew).
  for (bool by_key : {true, false})
    for (int more : {0, 1}) {
      std::string trailer = by_key ? "" : "rest\r\n";
      int count = by_key ? 506 : 500;
      files.add_file(base, table_of(body(0, 500), 500) + trailer);
      files.add_file(ours, table_of(body(0, 250) + body(700, 6) + body(250, 250), count) + trailer);
      files.add_file(
          theirs,
          table_of(body(0, 500) + body(600, 6 + more), by_key ? 506 + more : 500) + trailer);
      o = fmt({"--merge", base, ours, theirs, "--name", "t.tbl"}, files);
      std::string what = (by_key ? "by key, " : "by lines, ") + std::to_string(512 + more);
      std::string merged =
          by_key
              ? table_of(body(0, 500) + body(600, 6 + more) + body(700, 6), 512 + more)
              : table_of(body(0, 250) + body(700, 6) + body(250, 250) + body(600, 6 + more), 500) +
                    trailer;
      EXPECT_EQ(o.status, more) << what;
      EXPECT_TRUE(files.bytes_of(ours) == merged) << what;
      std::string note = by_key ? ""
                                : "vardeln-fmt: t.tbl: merged line by line: the base holds what "
                                  "sorting would drop\n";
      std::string over =
          "vardeln-fmt: t.tbl: the merge has 513 element lines, more than 512" +
          std::string(by_key ? "; written sorted, with its count line and @END" : "") + "\n";
      EXPECT_EQ(o.err, note + (more == 0 ? "" : over)) << what;
    }
}
