// What a rewrite keeps of the file, and the files that it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "file_ops.h"
#include "fmt_test_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace fmt_test;

#ifndef _WIN32
namespace {

std::string acl_text(const std::string& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "";
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string s = text != nullptr ? text : "";
  acl_free(text);
  acl_free(acl);
  return s;
}

std::string xattr_of(const std::string& path, const char* name) {
  char value[64];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "" : std::string(value, static_cast<size_t>(n));
}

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

// The new table is the old one in all but its bytes.
TEST_F(Fmt, RewriteKeepsWhatTheFileHas) {
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  struct {
    mode_t mode;
    bool acl;
  } cases[] = {{0640, false}, {02664, false}, {04755, false}, {01600, false}, {0660, true}};
  for (const auto& c : cases) {
    write(path, before);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.acl) {
      acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,m::r--,o::---");
      ASSERT_NE(acl, nullptr);
      ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
      acl_free(acl);
    }
    bool xattrs = setxattr(path.c_str(), "user.vardeln", "kept", 4, 0) == 0;
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    struct stat was;
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    std::string acl = acl_text(path);
    outcome o = fmt({path});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read(path), sorted_form(before));
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);  // it was rewritten
    EXPECT_EQ(now.st_mode, was.st_mode) << std::oct << c.mode;
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_gid, was.st_gid);
    EXPECT_EQ(acl_text(path), acl);
    if (c.acl) {
      EXPECT_EQ(acl, "user::rw-,user:65534:rw-,group::r--,mask::r--,other::---");
    }
    if (xattrs) {
      EXPECT_EQ(xattr_of(path, "user.vardeln"), "kept");
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
    fs::remove(path);
    fixture("unsorted.tbl");
  }
}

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
  EXPECT_EQ(o.err, pipe_name + ":5: key 'add' sorts before 'mov', the key above it\n");
}

// The temporary file's name is short, so that any name that fits is
// rewritten.
TEST_F(Fmt, LongestNameIsRewritten) {
  std::string path = fixture("unsorted.tbl", std::string(255, 'n'));
  std::string before = read(path);
  outcome o = fmt({path});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read(path), sorted_form(before));
}

#endif

#ifdef _WIN32
// A file is one file by whatever name it is given: either slash, any case.
TEST_F(Fmt, NamedTwiceByOtherNames) {
  std::string path = fixture("unsorted.tbl");
  std::string slashes = replace_all(path, "\\", "/");
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  outcome o = fmt({"--check", path, slashes, upper});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, path + ":5: key 'add' sorts before 'mov', the key above it\n" +
                       "vardeln-fmt: " + slashes + ": named more than once; done once\n" +
                       "vardeln-fmt: " + upper + ": named more than once; done once\n");
}

// The file's attributes are kept; a read-only file is not rewritten.
TEST_F(Fmt, RewriteKeepsTheAttributes) {
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  std::wstring wide = fs::u8path(path).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  outcome o = fmt({path});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read(path), sorted_form(before));
  EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  write(path, before);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  o = fmt({path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": cannot write: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(read(path), before);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
}
#endif
