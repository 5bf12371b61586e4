// A rewrite in place, step by step: each step made to fail, the table
// changed between two steps, and signals at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fmt_test_util.h"
#include "system/file_ops.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace fmt_test;

// Windows, and the generic POSIX hooks, cannot swap two files in one step:
// the new table is renamed over the old one.
#if defined(_WIN32) || defined(VARDELN_GENERIC_POSIX)
#define NO_SWAP 1
#endif

// Whether a file holds given bytes, as the rewrite asks of the file it
// swapped out, told right for files longer than one piece read, whichever
// byte differs; a directory or a missing file is an error.
TEST_F(Fmt, TheSystemTellsWhetherAFileHoldsBytes) {
  vardeln::file_ops& files = vardeln::system_file_ops();
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
  auto with = [&](size_t at, char c) {
    std::string b = big;
    b[at] = c;
    return b;
  };
  struct {
    std::string held, asked;
    bool same;
  } cases[] = {
      {big, big, true},
      {"", "", true},
      {big, with(0, '!'), false},
      {big, with(65535, '!'), false},
      {big, with(65536, '!'), false},
      {big, with(big.size() - 1, '!'), false},
      {big, big + "x", false},
      {big + "x", big, false},
      {big, big.substr(0, 65536), false},
      {"", "x", false},
      {"x", "", false},
  };
  std::string path = (dir / "held").string();
  for (const auto& c : cases) {
    write(path, c.held);
    bool same = !c.same;
    vardeln::file_status st;
    ASSERT_TRUE(files.holds(path, c.asked, &same, &st)) << std::strerror(errno);
    EXPECT_EQ(same, c.same) << c.held.size() << " " << c.asked.size();
    EXPECT_EQ(st.size, c.held.size());
  }
  bool same = true;
  vardeln::file_status st;
  errno = 0;
  EXPECT_FALSE(files.holds((dir / "missing").string(), "", &same, &st));
  EXPECT_EQ(errno, ENOENT);
}

// A new file is made only where there is none: one made since it was
// looked for is left as it is. The new one is all there on the disk, in
// binary, whatever its bytes.
TEST_F(Fmt, ANewFileIsMadeOnlyWhereThereIsNone) {
  vardeln::file_ops& files = vardeln::system_file_ops();
  std::string path = (dir / ".gitattributes").string();
  ASSERT_TRUE(files.create_new(path, "a\r\nb\n")) << std::strerror(errno);
  EXPECT_EQ(read(path), "a\r\nb\n");
  errno = 0;
  EXPECT_FALSE(files.create_new(path, "c\n"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read(path), "a\r\nb\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Wherever the rewrite fails, the file comes through byte for byte as it was
// and nothing is left beside it.
TEST_F(Fmt, EveryStepThatFailsLeavesTheFile) {
  std::string path = fixture("unsorted.tbl");
  const std::string before = read(path);
  fake_files names;
  ASSERT_EQ(fmt({path}, names).status, 0);
  std::vector<std::string> steps = names.calls;
  // The new file is flushed to the disk before it replaces the table, and
  // the table is looked at once more just before. Where the system can, the
  // two are swapped, and what comes out must be the table as it was read.
  std::vector<std::string> want = {
      "look",  "resolve",  "read",  "may_write", "create_temp", "own", "keep_attributes",
      "write", "set_mode", "flush", "close",     "look"};
#ifdef NO_SWAP
  want.insert(want.end(), {"exchange", "replace"});
#else
  want.insert(want.end(), {"exchange", "read", "remove"});
#endif
  EXPECT_EQ(steps, want);
  const size_t read_at = 2;
  const std::string eio = std::strerror(EIO);
  const std::string head = "vardeln-fmt: " + path + ": ";
  for (size_t k = 0; k < steps.size(); k++) {
    write(path, before);
    fake_files files;
    files.at = k;
    files.fail_errno = EIO;
    outcome o = fmt({path}, files);
    const std::string& step = steps[k];
    std::string reason = "cannot write: " + eio;
    if (step == "look") reason = k == 0 ? eio : "changed while it was being sorted; left as it is";
    if (step == "resolve") reason = "not a regular file";
    if (step == "read") reason = eio;
    if (step == "keep_attributes") reason = "cannot keep its ACLs and extended attributes: " + eio;
    if (step == "replace" || step == "exchange") reason = "cannot replace it: " + eio;
    if (step == "read" && k > read_at) reason = "cannot read it back; left as it is: " + eio;
    // Only the old table's removal is left, which nothing can fail.
    bool done = step == "remove";
    if (done) reason = "sorted in place";
    reason += "\n";
    EXPECT_EQ(o.err, head + reason) << step;
    EXPECT_EQ(o.status, done ? 0 : step == "look" && k > 0 ? 1 : 2) << step;
    EXPECT_EQ(read(path), done ? sorted_form(before) : before) << step;
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"}) << step;
  }
  // A user who may not give the new file the table's owner is refused.
  write(path, before);
  fake_files files;
  files.at = std::find(steps.begin(), steps.end(), "own") - steps.begin();
  files.fail_errno = EPERM;
  outcome o = fmt({path}, files);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": cannot keep its owner\n");
  EXPECT_EQ(read(path), before);
  EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
}

// Another program changes the table between two steps of the rewrite, in
// the ways that keep its size and its time of modification: an edit moved
// over it, as mv of a file stamped with touch -r does, or written into it
// with the time put back. An edit is either read and sorted, or kept as it
// is: once the table has been read, or once it is no longer the file that
// was looked at, it is never overwritten.
TEST_F(Fmt, AnEditBetweenAnyTwoStepsIsKept) {
  std::string path = fixture("unsorted.tbl");
  const std::string before = read(path);
  std::string edit = replace_all(before, "mov 1", "mov 7");
  ASSERT_EQ(edit.size(), before.size());
  fake_files names;
  ASSERT_EQ(fmt({path}, names).status, 0);
  std::vector<std::string> steps = names.calls;
  // Without a swap, the rename follows the last look at once: nothing is
  // put between those two.
  size_t steps_tried = steps.size() - 1;
#ifdef NO_SWAP
  steps_tried = std::find(steps.begin(), steps.end(), "exchange") - steps.begin();
#endif
  for (bool moved : {true, false}) {
    for (size_t k = 0; k < steps_tried; k++) {
      write(path, before);
      fake_files files;
      files.at = k;
      files.before = [&] {
        auto mtime = fs::last_write_time(path);
        fs::path other = moved ? dir / "edit" : fs::path(path);
        write(other, edit);
        fs::last_write_time(other, mtime);
        if (moved) fs::rename(other, path);
      };
      outcome o = fmt({path}, files);
      std::string what = steps[k] + (moved ? " moved" : " written");
      size_t read_at = std::find(steps.begin(), steps.end(), "read") - steps.begin();
      // Once the sorted table is swapped in, an edit comes after the
      // rewrite, as if it came after the run.
      size_t swapped_at = std::find(steps.begin(), steps.end(), "exchange") - steps.begin();
      if (k == 0 || (k <= read_at && !moved)) {
        EXPECT_EQ(o.status, 0) << what;
        EXPECT_EQ(read(path), sorted_form(edit)) << what;
      } else if (k > swapped_at) {
        EXPECT_EQ(o.status, 0) << what;
        EXPECT_EQ(read(path), edit) << what;
      } else {
        EXPECT_EQ(o.status, 1) << what;
        EXPECT_EQ(o.err,
                  "vardeln-fmt: " + path + ": changed while it was being sorted; left as it is\n")
            << what;
        EXPECT_EQ(read(path), edit) << what;
      }
      EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"}) << what;
    }
  }
}

#ifndef _WIN32
// SIGINT, SIGTERM or SIGHUP at any step of a rewrite: the program ends by
// that signal, the table is the old one or the new one, and nothing is left
// beside it.
TEST_F(Fmt, SignalsAtEveryStep) {
  std::string path = fixture("unsorted.tbl");
  const std::string before = read(path);
  fake_files names;
  ASSERT_EQ(fmt({path}, names).status, 0);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (size_t k = 0; k < names.calls.size(); k++) {
    int sig = signals[k % 3];
    write(path, before);
    pid_t pid = fork();
    if (pid == 0) {
      // As a shell starts a program; one that runs the suite in the
      // background has SIGINT ignored, which the rewrite would keep.
      signal(sig, SIG_DFL);
      remove_temp_on_signals();
      fake_files files;
      files.at = k;
      files.before = [sig] { raise(sig); };
      fmt({path}, files);
      _exit(0);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << names.calls[k];
    std::string after = read(path);
    EXPECT_TRUE(after == before || after == sorted_form(before)) << names.calls[k];
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"}) << names.calls[k];
  }
}

// Run with SIGINT ignored, as under nohup, a rewrite hears none of it: a
// SIGINT at any step leaves it to finish, and the table sorted.
TEST_F(Fmt, IgnoredSignalsAreLeftIgnored) {
  std::string path = fixture("unsorted.tbl");
  const std::string before = read(path);
  fake_files names;
  ASSERT_EQ(fmt({path}, names).status, 0);
  for (size_t k = 0; k < names.calls.size(); k++) {
    write(path, before);
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGINT, SIG_IGN);
      remove_temp_on_signals();
      fake_files files;
      files.at = k;
      files.before = [] { raise(SIGINT); };
      _exit(fmt({path}, files).status);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << names.calls[k];
    EXPECT_EQ(read(path), sorted_form(before)) << names.calls[k];
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"}) << names.calls[k];
  }
}

// A FIFO put in the table's place just before the read is refused at once,
// not waited on, and left as it is.
TEST_F(Fmt, AFifoSwappedInBeforeTheReadIsRefused) {
  std::string path = fixture("unsorted.tbl");
  fake_files files;
  files.at = 2;  // look, resolve, read
  files.before = [&] {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  };
  outcome o = fmt({path}, files);
  ASSERT_GT(files.calls.size(), 2u);
  EXPECT_EQ(files.calls[2], "read");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": not a regular file\n");
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
}
#else
// Ctrl-C, Ctrl-Break or the closing of the console at any step of a
// rewrite: the program ends as the console ends it, the table is the old
// one or the new one, and nothing is left beside it. Each run is this test
// program run again, with the table and the step in its environment.
TEST_F(Fmt, ConsoleEventsAtEveryStep) {
  std::string path = fixture("unsorted.tbl");
  const std::string before = read(path);
  fake_files names;
  ASSERT_EQ(fmt({path}, names).status, 0);
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, &self[0], MAX_PATH));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  SetEnvironmentVariableA("VARDELN_TEST_TABLE", path.c_str());
  for (size_t k = 0; k < names.calls.size(); k++) {
    write(path, before);
    SetEnvironmentVariableA("VARDELN_TEST_STEP", std::to_string(k).c_str());
    std::wstring command = L"\"" + self + L"\" --gtest_filter=ConsoleEvent.*";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION child;
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &child));
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << names.calls[k];
    std::string after = read(path);
    EXPECT_TRUE(after == before || after == sorted_form(before)) << names.calls[k];
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"}) << names.calls[k];
  }
  SetEnvironmentVariableA("VARDELN_TEST_TABLE", nullptr);
  SetEnvironmentVariableA("VARDELN_TEST_STEP", nullptr);
  CloseHandle(null);
}

// The run that Fmt.ConsoleEventsAtEveryStep starts: the console's event
// comes before the step that its environment names.
TEST(ConsoleEvent, AtTheStepNamed) {
  const char* table = std::getenv("VARDELN_TEST_TABLE");
  const char* step = std::getenv("VARDELN_TEST_STEP");
  if (table == nullptr || step == nullptr) GTEST_SKIP() << "run by Fmt.ConsoleEventsAtEveryStep";
  remove_temp_on_signals();
  fake_files files;
  files.at = std::stoul(step);
  files.before = [] { end_by_console_event(CTRL_C_EVENT); };
  fmt({table}, files);
  // Not reached when the event ended the run.
  ExitProcess(0);
}
#endif
