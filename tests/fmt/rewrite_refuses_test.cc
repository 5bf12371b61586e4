// The files that a rewrite refuses, and what it follows to the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fmt_test_util.h"

// Links, FIFOs, pipes and another user are POSIX's.
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace fmt_test;

#ifndef _WIN32
namespace {

// Runs the formatter in a child process as an unprivileged user; returns its
// status and what it wrote on stderr.
outcome fmt_as_nobody(const std::vector<std::string>& args) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    outcome o = fmt(args);
    (void)!::write(pipefd[1], o.err.data(), o.err.size());
    _exit(o.status);
  }
  ::close(pipefd[1]);
  outcome o{0, "", ""};
  char buf[4096];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
    o.err.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return o;
}

}  // namespace

// What cannot be kept is refused before anything is written.
TEST_F(Fmt, WhatCannotBeKeptIsRefused) {
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  std::string link = (dir / "hard.tbl").string();
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  outcome o = fmt({path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": has 2 links; a rewrite would part them\n");
  EXPECT_EQ(read(path), before);
  EXPECT_EQ(listing(), (std::vector<std::string>{"hard.tbl", "unsorted.tbl"}));
  fs::remove(link);
  if (geteuid() != 0) return;  // the rest needs a user to become
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  o = fmt_as_nobody({path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": cannot keep its owner\n");
  EXPECT_EQ(read(path), before);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  o = fmt_as_nobody({path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": cannot write: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(read(path), before);
  EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
}

// Only a regular file is rewritten; a link is followed to it and kept.
TEST_F(Fmt, OnlyARegularFileIsRewritten) {
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  std::string link = (dir / "link.tbl").string();
  ASSERT_EQ(symlink("unsorted.tbl", link.c_str()), 0);
  outcome o = fmt({link});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(path), sorted_form(before));
  fs::remove(link);
  write(path, before);

  // A FIFO, named or through a link, is refused at once, with no writer.
  std::string fifo = (dir / "fifo.tbl").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo.tbl", link.c_str()), 0);
  // A pipe and a deleted file are reached through links that name no path.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  std::string deleted = (dir / "deleted.tbl").string();
  write(deleted, before);
  int deleted_fd = open(deleted.c_str(), O_RDONLY);
  ASSERT_GE(deleted_fd, 0);
  fs::remove(deleted);
  for (const std::string& name :
       {fifo, link, std::string("/dev/null"), "/proc/self/fd/" + std::to_string(pipefd[0]),
        "/proc/self/fd/" + std::to_string(deleted_fd)}) {
    if (name.rfind("/proc", 0) == 0 && !fs::exists("/proc/self/fd")) continue;
    o = fmt({name});
    EXPECT_EQ(o.status, 2) << name;
    EXPECT_EQ(o.err, "vardeln-fmt: " + name + ": not a regular file\n");
  }
  ::close(pipefd[0]);
  ::close(pipefd[1]);
  ::close(deleted_fd);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(read(path), before);
  EXPECT_EQ(listing(), (std::vector<std::string>{"fifo.tbl", "link.tbl", "unsorted.tbl"}));
  // --check reads what it is given, a pipe too.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(::write(in[1], before.data(), before.size()), static_cast<ssize_t>(before.size()));
  ::close(in[1]);
  std::string pipe_name = "/proc/self/fd/" + std::to_string(in[0]);
  o = fmt({"--check", pipe_name});
  ::close(in[0]);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, pipe_name + ":5:1: warning: key 'add' sorts before 'mov', the key above it\n" +
                       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n");
}

#endif
