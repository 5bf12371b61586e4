#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_files.h"
#include "table/sort_table.h"
#include "test_util.h"
#include "vardeln_command_line.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace vardeln;

namespace {

outcome run_with(const std::vector<std::string>& args, input_files& files = input_file_ops()) {
  return run_program(args, [&](int argc, const char* const* argv, output& out, output& err) {
    return run(argc, argv, out, err, files);
  });
}

}  // namespace

// vardeln opens its table through the file operations, as vardeln-fmt
// does: here a file system held in memory, read as a string is read.
TEST(Run, OpensItsTableThroughTheFileOperations) {
  fmt_test::memory_files files;
  files.add_file("t.tbl", "; x\n@TABLE\nb 1\na 2\n@END\n");
  files.add_directory("d.tbl");
  outcome o = run_with({"vardeln", "t.tbl"}, files);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "; x\r\n@TABLE\r\na 2\r\nb 1\r\n; table 2 lines\r\n@END\r\n");
  EXPECT_EQ(o.err, "");
  o = run_with({"vardeln", "none.tbl"}, files);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Unable to open 'none.tbl'\r\n");
  o = run_with({"vardeln", "d.tbl"}, files);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Unable to open 'd.tbl'\r\n");
  EXPECT_EQ(files.log, std::vector<std::string>{"open_input t.tbl"});
  EXPECT_EQ(files.bytes_of("t.tbl"), "; x\n@TABLE\nb 1\na 2\n@END\n");
}

TEST(Run, Banner) {
  outcome o = run_with({"vardeln"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "vardeln ver1.10 for morv.tbl\r\n");
  EXPECT_EQ(o.err, "");
}

TEST(Run, UnopenableFiles) {
  struct {
    std::string name, shown;
  } cases[] = {
      {"nofile.dat", "nofile.dat"},
      {".", "."},
      {"no such/dir\xc3\xa9/x.tbl", "no such/dir\xc3\xa9/x.tbl"},
      {"two\nlines", "two\r\nlines"},  // every newline goes out as CR LF
  };
  for (const auto& c : cases) {
    outcome o = run_with({"vardeln", c.name, "-d"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Unable to open '" + c.shown + "'\r\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST(Run, DebugSwitches) {
  struct {
    const char* arg;
    int level;
  } cases[] = {{"-d", 1},  {"-D", 1}, {"-d2", 2}, {"-D2", 2}, {"-d3", 0},
               {"-dd", 0}, {"d", 0},  {"", 0},    {"-d ", 0}, {"-d2x", 0}};
  for (const auto& c : cases) EXPECT_EQ(debug_level_of(c.arg), c.level) << c.arg;
}

TEST(Run, CountAndLimit) {
  std::string body;
  for (int i = 0; i < 513; i++) body += "k" + std::to_string(1000 - i) + "\n";
  std::string tail512 = "; table 512 lines\r\n@END\r\n";
  reference::result r = run_sorter("@TABLE\n" + body.substr(0, body.size() - 5), 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(r.out.size() - tail512.size()), tail512);
  r = run_sorter("@TABLE\n" + body, 0);
  EXPECT_EQ(r.status, 1);
  std::string tail513 = "k999\r\n; table 513 lines\r\ntable line exceed 512\r\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail513.size()), tail513);
}

TEST(Run, WithoutStartMarkerThePreambleIsAll) {
  reference::result r = run_sorter("a\r\nb\n@TAB\nlast", 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a\r\nb\r\n@TAB\r\nlast\r\n");
}

#ifndef _WIN32
// Reading a directory fails at once, before the first line.
TEST(Run, ReadFailureOfADirectory) {
  output out;
  std::string text;
  open_output(out, &text);
  input_source source;
  source.fd = open(".", O_RDONLY);
  ASSERT_GE(source.fd, 0);
  EXPECT_EQ(sort_table(source, 0, "dir", 0, out), 1);
  close(source.fd);
  flush(out);
  EXPECT_EQ(text, "Unable to read 'dir'\r\n");
}

// The table's bytes lie in a page followed by an unmapped one, and are read
// through /proc/self/mem, which fails where the mapping ends; returns what
// the sorter wrote, or nothing when there is no /proc/self/mem.
bool sort_until_read_fails(const std::string& table, std::string* text) {
  long page = sysconf(_SC_PAGESIZE);
  char* pages = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (pages == MAP_FAILED) return false;
  munmap(pages + page, page);
  std::string padded = table + std::string(page - table.size(), 'a');  // no newline to the end
  std::memcpy(pages, padded.data(), padded.size());
  input_source source;
  source.fd = open("/proc/self/mem", O_RDONLY);
  bool ok = source.fd >= 0 && lseek(source.fd, reinterpret_cast<off_t>(pages), SEEK_SET) >= 0;
  if (ok) {
    output out;
    open_output(out, text);
    EXPECT_EQ(sort_table(source, 0, "mem", 0, out), 1);
    flush(out);
  }
  if (source.fd >= 0) close(source.fd);
  munmap(pages, page);
  return ok;
}

// A read that fails in the middle of the body: the preamble has been written
// by then; nothing of the sorted body may follow it, only the message.
TEST(Run, ReadFailureInTheBody) {
  std::string text;
  if (!sort_until_read_fails("pre\n@TABLE\nzz 1\nb 2\n", &text))
    GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_EQ(text, "pre\r\n@TABLE\r\nUnable to read 'mem'\r\n");
}

// A read that fails in the middle of a preamble line writes nothing of it.
TEST(Run, ReadFailureInAPreambleLine) {
  std::string text;
  if (!sort_until_read_fails("pre\nhalf a line ", &text)) GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_EQ(text, "pre\r\nUnable to read 'mem'\r\n");
}

TEST(Run, WriteFailureIsReported) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  std::string err_text;
  output out, err;
  open_output(out, fd);
  open_output(err, &err_text);
  const char* argv[] = {"vardeln", nullptr};
  EXPECT_EQ(run(1, argv, out, err, input_file_ops()), 1);
  close(fd);
  EXPECT_EQ(err_text, "vardeln: write error: No space left on device\n");
}
#endif
