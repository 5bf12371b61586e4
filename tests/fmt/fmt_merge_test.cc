// The merge driver's front end: the three files of a merge read, the merge
// written into OURS through the rewrite, and what is left to do said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fmt_test_util.h"
#include "memory_files.h"

using namespace fmt_test;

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
      // A size longer than is written still marks the conflict, with the
      // longest markers, and says so.
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       crlf("@TABLE|add 1|mov 6|; table 2 lines|@END|"),
       {"--marker-size", "2147483647", "--name", "t.tbl"},
       1,
       crlf("@TABLE|add 1|" + std::string(100000, '<') + " ours|mov 5|" + std::string(100000, '=') +
            "|mov 6|" + std::string(100000, '>') + " theirs|; table 3 lines|@END|"),
       "vardeln-fmt: t.tbl: conflict markers of more than 100000 characters are not written; "
       "written with 100000\n"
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
      // A count line that one side left wrong is not committed unseen.
      {crlf("@TABLE|add 1|and 3|mov 2|; table 2 lines|@END|rest|"),
       crlf("@TABLE|add 1|mov 2|xor 4|; table 3 lines|@END|"),
       {"--name", "t.tbl"},
       1,
       crlf("@TABLE|add 1|and 3|mov 2|xor 4|; table 3 lines|@END|rest|"),
       "vardeln-fmt: t.tbl: merged line by line: ours holds what sorting would drop\n"
       "vardeln-fmt: t.tbl: the count line says 3, the table has 4; merged line by line, to be "
       "looked at\n"},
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
       "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, 'vardeln-fmt "
       "--check t.tbl' says what is left\n"},
      // One label names ours alone; the others keep their own.
      {crlf("@TABLE|add 1|mov 5|; table 2 lines|@END|"),
       "no table|",
       {"--name", "t.tbl", "--diff3", "-L", "HEAD"},
       1,
       crlf("<<<<<<< HEAD|@TABLE|add 1|mov 5|; table 2 lines|@END|") + "||||||| base\r\n" +
           crlf("@TABLE|add 1|mov 2|; table 2 lines|@END|=======|") +
           "no table|\r\n>>>>>>> theirs\r\n",
       "vardeln-fmt: t.tbl: merged line by line: theirs is no table\n"
       "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, 'vardeln-fmt "
       "--check t.tbl' says what is left\n"},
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

// --no-fsync, as git's driver line has it, writes the merge into OURS with
// every step of a rewrite but the wait for the disk; without it, that
// step comes before the new file is put in place.
TEST_F(Fmt, MergeWithoutTheWaitForTheDisk) {
  const std::string base = crlf("@TABLE|add 1|mov 2|; table 2 lines|@END|");
  for (bool durable : {true, false}) {
    std::string o = (dir / "o.tbl").string(), b = (dir / "b.tbl").string(),
                t = (dir / "t.tbl").string();
    write(b, base);
    write(o, crlf("@TABLE|add 1|and 3|mov 2|; table 3 lines|@END|"));
    write(t, crlf("@TABLE|add 1|mov 2|xor 4|; table 3 lines|@END|"));
    fake_files files;
    std::vector<std::string> args = {"--merge", "--", b, o, t};
    if (!durable) args.insert(args.begin() + 1, "--no-fsync");
    outcome r = fmt(args, files);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(o), crlf("@TABLE|add 1|and 3|mov 2|xor 4|; table 4 lines|@END|"));
    bool flushed = std::find(files.calls.begin(), files.calls.end(), "flush") != files.calls.end();
    EXPECT_EQ(flushed, durable) << (durable ? "without" : "with") << " --no-fsync";
    EXPECT_NE(std::find(files.calls.begin(), files.calls.end(), "close"), files.calls.end());
  }
}

// With --driver, a file merged line by line is merged as git's own merge
// would have merged it without the driver: two conflicts that four lines
// without a letter part stay two, where git merge-file makes them one; and
// each side is diffed by the histogram unless --diff-algorithm says Myers.
TEST_F(Fmt, MergeAsGitsOwnMerge) {
  std::string o = (dir / "o.txt").string(), b = (dir / "b.txt").string(),
              t = (dir / "t.txt").string();
  write(b, "a\n}\n}\n}\n}\nb\n");
  write(t, "A2\n}\n}\n}\n}\nB2\n");
  const std::string two =
      "<<<<<<< ours\nA\n=======\nA2\n>>>>>>> theirs\n}\n}\n}\n}\n"
      "<<<<<<< ours\nB\n=======\nB2\n>>>>>>> theirs\n";
  const std::string one =
      "<<<<<<< ours\nA\n}\n}\n}\n}\nB\n=======\nA2\n}\n}\n}\n}\nB2\n"
      ">>>>>>> theirs\n";
  struct {
    std::vector<std::string> options;
    std::string conflicts;
    std::string merged;
  } cases[] = {{{}, "1 conflict,", one}, {{"--driver"}, "2 conflicts,", two}};
  for (const auto& c : cases) {
    write(o, "A\n}\n}\n}\n}\nB\n");
    std::vector<std::string> args = {"--merge"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--", b, o, t});
    outcome r = fmt(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": " + c.conflicts + " marked in it"), std::string::npos) << r.err;
    EXPECT_EQ(read(o), c.merged);
  }
  // The histogram keeps "x" in both sides, and the merge is clean, as git
  // merges it; Myers keeps "a" in ours, and the merge conflicts, as git
  // merge-file merges it.
  const std::string conflict = "<<<<<<< ours\na\n=======\nb\n>>>>>>> theirs\nx\n";
  struct {
    std::vector<std::string> options;
    int status;
    std::string merged;
  } algorithms[] = {{{"--driver"}, 0, "b\nx\n"},
                    {{"--diff-algorithm=histogram"}, 0, "b\nx\n"},
                    {{"--driver", "--diff-algorithm=myers"}, 1, conflict},
                    {{}, 1, conflict}};
  for (const auto& c : algorithms) {
    write(b, "a\nx\nb\nb\n");
    write(o, "a\nx\n");
    write(t, "b\nx\n");
    std::vector<std::string> args = {"--merge"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--", b, o, t});
    outcome r = fmt(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(read(o), c.merged) << c.options.size();
  }
}

#ifndef _WIN32
// Where git runs its driver, at the top of a work tree, and where a merge
// is run in no repository at all, the conflict style is read from git's own
// files, here held in memory, and git, which would find none in the real
// directory, is not asked. Where the files are not plain (an include), git
// is asked, and says that none is set.
TEST_F(Fmt, MergeReadsGitsStyleWithoutGit) {
  scoped_environment environment({{"GIT_EXEC_PATH", "/usr/lib/git-core"},
                                  {"HOME", (dir / "home").string()},
                                  {"GIT_CONFIG_NOSYSTEM", "1"},
                                  {"PATH", "/usr/bin"},
                                  {"GIT_CONFIG_GLOBAL", std::nullopt},
                                  {"XDG_CONFIG_HOME", std::nullopt}});
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  struct {
    bool in_repository;
    std::string config, merged;
  } cases[] = {
      {true, "[merge]\n\tconflictStyle = diff3\n",
       "a\n<<<<<<< ours\nb2\n||||||| base\nb\n=======\nB\n>>>>>>> theirs\nc\n"},
      {true, "[include]\n\tpath = other\n[merge]\n\tconflictStyle = diff3\n",
       "a\n<<<<<<< ours\nb2\n=======\nB\n>>>>>>> theirs\nc\n"},
      {false, "[merge]\n\tconflictStyle = zdiff3\n",
       "a\n<<<<<<< ours\nb2\n||||||| base\nb\n=======\nB\n>>>>>>> theirs\nc\n"},
  };
  for (const auto& c : cases) {
    memory_files files;
    if (c.in_repository) {
      for (const char* d : {".git", ".git/objects", ".git/refs"}) files.add_directory(d);
      files.add_file(".git/HEAD", "ref: refs/heads/main\n");
      files.add_file(".git/config", c.config);
    } else {
      files.working_directory = "/w";
      files.add_file((dir / "home" / ".gitconfig").string(), c.config);
    }
    files.add_file("/usr/bin/git", "");
    files.set_mode("/usr/bin/git", 0755);
    files.add_file("b.txt", "a\nb\nc\n");
    files.add_file("o.txt", "a\nb2\nc\n");
    files.add_file("t.txt", "a\nB\nc\n");
    outcome r = fmt({"--merge", "--driver", "--", "b.txt", "o.txt", "t.txt"}, files);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(files.bytes_of("o.txt"), c.merged) << c.config;
  }
  fs::current_path(here);
}
#endif
