/*
 * Drives the formatter through fmt(), which takes a list of arguments and gives back an outcome:
 * the exit status and the text of both streams. The first test copies fixtures into dir, makes dir
 * the current directory, walks a table of command lines and compares all three results exactly,
 * then looks at --version and --help. Its rows share the same files, so a row that wrote to one
 * would change what the later rows see. The second test feeds a whole language server session as
 * standard input and looks for the reply to shutdown.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fmt/fmt.h"
#include "fmt/fmt_command_line.h"
#include "fmt_test_util.h"

using namespace fmt_test;

// The command line and the files it names, run from the test's directory:
// the status and every byte of both streams.
TEST_F(Fmt, Runs) {
  // The second argument is the name the copy gets in dir. This one is in sorted form, so a check
  // of it alone ends with status 0 and no output.
  fixture("sorted.tbl", "s.tbl");
  fixture("unsorted.tbl", "u.tbl");
  // A file whose name is also a valid option. It is unsorted, so that a run which takes it as a
  // file after "--" has a finding to show and counts 2 of 2. Its name does not end in .tbl, which
  // keeps it out of the rows that name ".": those count 2 tables, s.tbl and u.tbl.
  fixture("unsorted.tbl", "--exclude=u");
  // The same for a cluster of short options, but sorted: "--check -- -lq" must read it and stay
  // silent with status 0. One row passes -lq on both sides of "--", first as options and then as
  // this file.
  fixture("sorted.tbl", "-lq");
  // The usage as the program has it; its words are the manual's and --help's.
  const std::string usage(USAGE);
  // A finding without its file name, so that a row can put the name in front as it was given:
  // "u.tbl" + u5, or in_dot + u5 for a directory. The 5 is the line of 'add' in unsorted.tbl,
  // below a comment, @TABLE, 'mov' and another comment, so an edit to that fixture's lines has to
  // be followed here.
  const std::string u5 = ":5:1: warning: key 'add' sorts before 'mov', the key above it\n";
#ifdef _WIN32
  const std::string in_dot = ".\\u.tbl";  // a directory's files, as the system joins the names
#else
  const std::string in_dot = "./u.tbl";
#endif
  // The wording of this error belongs to the C library and differs between systems, so it is asked
  // for and not spelled out. It is copied into a string because a later strerror call may reuse
  // the buffer. In the --merge rows this text also proves that a marker size was accepted: the run
  // got past its options and failed only on reading the file a.
  const std::string enoent = std::strerror(ENOENT);
  // The line that ends a text report, left out under -q and by the other formats. The noun follows
  // the second number: closing(1, 1) begins "1 of 1 table", closing(1, 2) "1 of 2 tables". That
  // number leaves out files that could not be read, excluded files and repeats: s.tbl, u.tbl and a
  // missing nofile.tbl make 1 of 2, and u.tbl named again as ./u.tbl makes 1 of 1.
  auto closing = [](int unsorted, int tables) {
    return std::to_string(unsorted) + " of " + std::to_string(tables) +
           (tables == 1 ? " table" : " tables") +
           " not in sorted form; vardeln-fmt FILE... sorts them\n";
  };
  struct {
    // What follows the program's name, without the name itself. An empty list is a row too, the
    // run with no FILE.
    std::vector<std::string> args;
    // 0 where there is nothing to report, 1 where a table is not in sorted form, 2 for a refused
    // command line or a failure. 2 wins over 1: the row with both u.tbl and nofile.tbl expects 2,
    // though u.tbl is still listed and counted.
    int status;
    // Text findings go to err and the names from --list to out, while a machine format writes its
    // report to out. A command line refused for its options ends with the usage on err; a file
    // that cannot be read, or a word that may be an option or a file, gives its message without
    // it.
    std::string out, err;
  } cases[] = {
      {{}, 2, "", "vardeln-fmt: no FILE given\n" + usage},
      {{"--bogus", "u.tbl"}, 2, "", "vardeln-fmt: unknown option '--bogus'\n" + usage},
      {{"-x", "u.tbl"}, 2, "", "vardeln-fmt: unknown option '-x'\n" + usage},
      {{"--check=false", "u.tbl"}, 2, "", "vardeln-fmt: option '--check' takes no value\n" + usage},
      {{"--check=0", "u.tbl"}, 2, "", "vardeln-fmt: option '--check' takes no value\n" + usage},
      {{"--diff=off", "u.tbl"}, 2, "", "vardeln-fmt: option '--diff' takes no value\n" + usage},
      {{"--force=no", "u.tbl"}, 2, "", "vardeln-fmt: option '--force' takes no value\n" + usage},
      {{"--diff", "--list", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --diff, --list, --merge, --textconv, --install-git and --lsp exclude each "
       "other; "
       "--check goes with --diff or --list\n" +
           usage},
      {{"--list", "--merge", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: --diff, --list, --merge, --textconv, --install-git and --lsp exclude each "
       "other; "
       "--check goes with --diff or --list\n" +
           usage},
      {{"--check", "--textconv", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --diff, --list, --merge, --textconv, --install-git and --lsp exclude each "
       "other; "
       "--check goes with --diff or --list\n" +
           usage},
      {{"--name", "t.tbl", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --name names the standard input, -; a FILE has its own name\n" + usage},
      {{"--local", "u.tbl"}, 2, "", "vardeln-fmt: --local is for --install-git\n" + usage},
      {{"--attributes", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --attributes is for --install-git\n" + usage},
      {{"--no-fsync", "u.tbl"}, 2, "", "vardeln-fmt: --no-fsync is for --merge\n" + usage},
      {{"--driver", "u.tbl"}, 2, "", "vardeln-fmt: --driver is for --merge\n" + usage},
      {{"--check", "--diff-algorithm=histogram", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --diff-algorithm is for --merge and --diff\n" + usage},
      {{"--merge", "--diff-algorithm=patience", "b", "o", "t"},
       2,
       "",
       "vardeln-fmt: --diff-algorithm takes myers or histogram\n" + usage},
      {{"--check", "--format=xml", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --format takes text, github, json, sarif, gitlab or junit\n" + usage},
      {{"--format=json", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --format is for --check and --list\n" + usage},
      {{"--diff", "--format", "text", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --format is for --check and --list\n" + usage},
      {{"--list", "--check", "--format=github", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --format gives --check's findings or --list's names, not both\n" + usage},
      // Text with both, as without --format; a machine's format says no count.
      {{"--list", "--check", "--format=text", "u.tbl"}, 1, "u.tbl\n", "u.tbl" + u5 + closing(1, 1)},
      {{"--check", "--format=json", "s.tbl"}, 0, "", ""},
      // gcc's colours where asked; none on a stream that is no terminal.
      {{"--check", "--color=always", "u.tbl"},
       1,
       "",
       "\33[01m\33[Ku.tbl:5:1:\33[m\33[K \33[01;35m\33[Kwarning: \33[m\33[Kkey 'add' sorts before "
       "'mov', the key above it\n" +
           closing(1, 1)},
      {{"--check", "--color=auto", "u.tbl"}, 1, "", "u.tbl" + u5 + closing(1, 1)},
      {{"--check", "--color", "yes", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --color takes auto, always or never\n" + usage},
      {{"--list", "--format=github", "u.tbl", "s.tbl"},
       1,
       "::warning file=u.tbl,line=1,col=1,endColumn=1,title=vardeln-fmt unsorted::not in sorted "
       "form\n",
       ""},
      {{"--install-git", "u.tbl"}, 2, "", "vardeln-fmt: --install-git takes no FILE\n" + usage},
      {{"--lsp", "u.tbl"}, 2, "", "vardeln-fmt: --lsp takes no FILE and no other option\n" + usage},
      {{"--lsp", "-q"}, 2, "", "vardeln-fmt: --lsp takes no FILE and no other option\n" + usage},
      {{"--lsp", "--force"},
       2,
       "",
       "vardeln-fmt: --force rewrites; --check, --diff, --list, --merge and --textconv do not\n" +
           usage},
      {{"--lsp", "--merge", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: --diff, --list, --merge, --textconv, --install-git and --lsp exclude each "
       "other; --check goes with --diff or --list\n" +
           usage},
      {{"--check", "--exclude-from", "nofile", "u.tbl"},
       2,
       "",
       "vardeln-fmt: nofile: " + enoent + "\n"},
      {{"--check", "--force", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --force rewrites; --check, --diff, --list, --merge and --textconv do not\n" +
           usage},
      {{"--marker-size", "9", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --marker-size, --diff3, --zdiff3 and -L are for --merge\n" + usage},
      {{"--diff3", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --marker-size, --diff3, --zdiff3 and -L are for --merge\n" + usage},
      {{"--merge", "-L", "a", "-L", "b", "-L", "c", "-L", "d", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: -L is given at most three times\n" + usage},
      {{"--merge", "a", "b", "c", "d"},
       2,
       "",
       "vardeln-fmt: --merge takes BASE, OURS and THEIRS\n" + usage},
      // Marker sizes as git takes them: 0 or less is its 7, and any
      // longer one is taken, to be written as long as can be.
      {{"--merge", "--marker-size", "100001", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: b: cannot read a: " + enoent + "; left as it is\n"},
      {{"--merge", "--marker-size", "99999999999999999999999", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: b: cannot read a: " + enoent + "; left as it is\n"},
      {{"--merge", "--marker-size", "100000", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: b: cannot read a: " + enoent + "; left as it is\n"},
      {{"--merge", "--marker-size=+5", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: --marker-size takes a number\n" + usage},
      {{"--merge", "--marker-size", "0", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: b: cannot read a: " + enoent + "; left as it is\n"},
      {{"--merge", "--marker-size=-99999999999999999999", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: b: cannot read a: " + enoent + "; left as it is\n"},
      {{"--merge", "--marker-size=x7", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: --marker-size takes a number\n" + usage},
      {{"--merge", "--marker-size="}, 2, "", "vardeln-fmt: --marker-size takes a number\n" + usage},
      // A name that reads as an option is one only before "--"; where a
      // file of that name is there, it is refused, never taken.
      {{"--check", "u.tbl", "--exclude=u"},
       2,
       "",
       "vardeln-fmt: --exclude=u: read as an option, and it is the name of a file too; put "
       "-- before the names of files\n"},
      {{"-lq", "u.tbl", "-q"},
       2,
       "",
       "vardeln-fmt: -lq: read as an option, and it is the name of a file too; put -- before the "
       "names of files\n"},
      {{"--check", "--", "u.tbl", "--exclude=u"},
       1,
       "",
       "u.tbl" + u5 + "--exclude=u" + u5 + closing(2, 2)},
      {{"--check", "--", "-lq"}, 0, "", ""},
      // --stdio names the channel that --lsp serves on, for clients that add
      // it, and is nothing else.
      {{"--check", "--stdio", "s.tbl"}, 2, "", "vardeln-fmt: --stdio is for --lsp\n" + usage},
      // A run that fails says so in the report a CI reads, as well as on
      // standard error, and keeps its status.
      {{"--check", "--format=github", "--", "missing.tbl"},
       2,
       "::error file=missing.tbl,title=vardeln-fmt failure::vardeln-fmt: missing.tbl: " + enoent +
           "\n",
       "vardeln-fmt: missing.tbl: " + enoent + "\n"},
      {{"--check", "--format=json", "--", "missing.tbl", "s.tbl"},
       2,
       "{\"file\":\"missing.tbl\",\"severity\":\"error\",\"code\":\"failure\",\"message\":"
       "\"vardeln-fmt: missing.tbl: " +
           enoent + "\"}\n",
       "vardeln-fmt: missing.tbl: " + enoent + "\n"},
      {{"--check", "--format=json", "--exclude-from=missing", "--", "s.tbl"},
       2,
       "{\"file\":\"missing\",\"severity\":\"error\",\"code\":\"failure\",\"message\":"
       "\"vardeln-fmt: missing: " +
           enoent + "\"}\n",
       "vardeln-fmt: missing: " + enoent + "\n"},
      // Where "--" says where the names begin, no word in front of it is
      // doubted, whatever files the directory holds.
      {{"--check", "--exclude=u", "--", "s.tbl"}, 0, "", ""},
      {{"-lq", "--", "s.tbl", "-lq"}, 0, "", ""},
      {{"--check", "--exclude", "-lq", "s.tbl"}, 0, "", ""},
      {{"--merge", "--marker-size", "-lq", "a", "b", "c"},
       2,
       "",
       "vardeln-fmt: --marker-size takes a number\n" + usage},
      {{"--merge", "a", "b"}, 2, "", "vardeln-fmt: --merge takes BASE, OURS and THEIRS\n" + usage},
      {{"--merge", "s.tbl", "s.tbl", "--marker-size"},
       2,
       "",
       "vardeln-fmt: option '--marker-size' needs a value\n" + usage},
      {{"--list", "s.tbl", "u.tbl", "nofile.tbl"},
       2,
       "u.tbl\n",
       "vardeln-fmt: nofile.tbl: " + enoent + "\n" + closing(1, 2)},
      {{"-l", "s.tbl"}, 0, "", ""},
      {{"--list", "."}, 1, in_dot + "\n", closing(1, 2)},
      {{"--list", "-q", "."}, 1, in_dot + "\n", ""},
      // Left out by name, by a part of the path, or by the whole of it.
      {{"--list", "--exclude", "u.tbl", "."}, 0, "", ""},
      {{"--list", "--exclude", "u.*", "u.tbl", "s.tbl"}, 0, "", ""},
      // A directory whose tables are all left out checks nothing: trouble.
      {{"--list", "--exclude", "*.tbl", "."},
       2,
       "",
       "vardeln-fmt: .: no *.tbl file in it that is not excluded\n"},
      {{"--list", "--exclude", "s.tbl", "."}, 1, in_dot + "\n", closing(1, 1)},
      {{"--check", "s.tbl", "s.tbl"},
       0,
       "",
       "vardeln-fmt: s.tbl: named more than once; done once\n"},
      {{"--check", "u.tbl", "./u.tbl"},
       1,
       "",
       "u.tbl" + u5 + "vardeln-fmt: ./u.tbl: named more than once; done once\n" + closing(1, 1)},
      {{"--check", "nofile.tbl", "u.tbl"},
       2,
       "",
       "vardeln-fmt: nofile.tbl: " + enoent + "\nu.tbl" + u5 + closing(1, 1)},
      {{"--check", "missing1", "missing2"},
       2,
       "",
       "vardeln-fmt: missing1: " + enoent + "\nvardeln-fmt: missing2: " + enoent + "\n"},
      {{"--check", "."}, 1, "", in_dot + u5 + closing(1, 2)},
      {{"--check", "a\tb\n.tbl"}, 2, "", "vardeln-fmt: \"a\\tb\\n.tbl\": " + enoent + "\n"},
  };
  // The rows use relative names and expect them back unchanged in the messages, so they have to
  // run from dir. The current directory belongs to the whole process, so it is kept here and put
  // back below. The checks in between are EXPECT, which go on after a failure; an ASSERT would
  // return early and leave the tests that follow in dir.
  fs::path here = fs::current_path();
  fs::current_path(dir);
  for (const auto& c : cases) {
    outcome o = fmt(c.args);
    // An empty list has no element 0 to read. Many rows share a first word such as "--check", so
    // the label narrows a failure down and the printed strings tell which row it was.
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.status, c.status) << what;
    EXPECT_EQ(o.out, c.out) << what;
    EXPECT_EQ(o.err, c.err) << what;
  }
  // The version, and the commit the build is made from.
  outcome version = fmt({"--version"});
  // EXPECT again, so that a failure here still reaches the line that restores the directory.
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  // VARDELN_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
  // Only this much is fixed; what stands in the parentheses depends on the build.
  const std::string head = "vardeln-fmt " VARDELN_VERSION " (";
  // substr cuts its length to what is there, so an output that is too short fails the comparison
  // and does not throw.
  EXPECT_EQ(version.out.substr(0, head.size()), head);
  // A start beyond the end would make substr throw. With min, a short output leaves rest empty,
  // and the next check reports it.
  std::string rest = version.out.substr(std::min(head.size(), version.out.size()));
  // The least length is 7 for "commit ", 12 for the commit's id and 2 for the closing ")\n", so
  // "commit 0123456789ab)\n", at 21 characters, just passes. The size is tested before the last
  // compare, since rest.size() - 2 would wrap around on a string shorter than 2. The characters of
  // the id are not looked at.
  EXPECT_TRUE(rest == "not built from a git checkout)\n" ||
              (rest.compare(0, 7, "commit ") == 0 && rest.size() >= 7 + 12 + 2 &&
               rest.compare(rest.size() - 2, 2, ")\n") == 0))
      << version.out;
  outcome help = fmt({"--help"});
  // Help that was asked for is a success on standard output, unlike the same usage after a refused
  // command line, which goes to standard error with status 2.
  EXPECT_EQ(help.status, 0);
  // The usage is only the beginning of the help; more follows it.
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  // The newline and the two spaces tie the match to the start of a line, an option's own entry, so
  // a mention of --check within a sentence does not count.
  EXPECT_NE(help.out.find("\n  --check "), std::string::npos);
  EXPECT_EQ(help.err, "");
  // Done before the files are read, so that a relative VARDELN_FMT_CASES would be looked up from
  // where the test began.
  fs::current_path(here);
  // Rewriting is what the program does when no mode is given, and rows such as "--local u.tbl"
  // name no mode. They have to be refused before the file is touched, and this shows that u.tbl
  // still holds the fixture's bytes.
  EXPECT_EQ(read(dir / "u.tbl"), read(fs::path(VARDELN_FMT_CASES) / "unsorted.tbl"));
}

// A client that adds --stdio, as VS Code's does, is served on the standard
// input and output as without it.
TEST_F(Fmt, TheServerTakesStdio) {
  // The length counts the bytes of the body alone, without the header or the blank line. The exit
  // message below is 33 bytes long and becomes "Content-Length: 33", two line ends, then the body.
  // A wrong count would make the server split the stream in the wrong place.
  auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // The order is the protocol's: initialize first, then shutdown, then exit. The first two carry
  // an id and are owed a reply; exit is a notification and gets none. The whole session is written
  // ahead, so the server meets exit without a client waiting on its answers.
  std::string input =
      framed("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}") +
      framed("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\"}") +
      framed("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}");
  // --lsp alone sets the behaviour that --stdio must not change, on either side of it. The vector
  // type is written out because the loop cannot deduce an element type from nested braces.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--lsp"}, std::vector<std::string>{"--lsp", "--stdio"},
        std::vector<std::string>{"--stdio", "--lsp"}}) {
    // The file operations are passed only to reach the parameter after them, the standard input.
    // The same session is given afresh to each run.
    outcome o = fmt(args, system_file_ops(), input);
    // In the protocol, exit ends the server with 0 only after a shutdown, so this also shows that
    // both messages were understood. args.back() is "--lsp" for the first and the last run alike.
    EXPECT_EQ(o.status, 0) << args.back() << o.err;
    // Searched for and not compared whole, since out also holds the frame headers and the reply to
    // initialize. The match needs the id directly before the result, with no spaces between.
    EXPECT_NE(o.out.find("\"id\":2,\"result\":null"), std::string::npos) << o.out;
    // A refusal of --stdio, as "--check --stdio" gets in the table above, would show up here.
    EXPECT_EQ(o.err, "");
  }
}
