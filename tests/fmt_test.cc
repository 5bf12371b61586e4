#include "fmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "file_ops.h"
#include "output.h"
#include "run.h"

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

using namespace vardeln;
namespace fs = std::filesystem;

namespace {

struct outcome {
  int status;
  std::string out, err;
};

outcome fmt(const std::vector<std::string>& args, file_ops& files = system_file_ops()) {
  std::vector<const char*> argv = {"vardeln-fmt"};
  for (const auto& a : args) argv.push_back(a.c_str());
  outcome o;
  output out, err;
  open_output(out, &o.out);
  open_output(err, &o.err);
  o.status = fmt_run(static_cast<int>(argv.size()), argv.data(), out, err, files);
  return o;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string sorted_form(const std::string& bytes) { return sort_bytes(bytes, 0).text; }

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t i = 0; (i = s.find(from, i)) != std::string::npos; i += to.size())
    s.replace(i, from.size(), to);
  return s;
}

// The system's file operations, with a hook that runs before a chosen call
// and may make it fail. Each call is counted, so that a test can visit them
// all: first one run that names them, then a run for each.
class fake_files : public file_ops {
 public:
  std::vector<std::string> calls;
  size_t at = SIZE_MAX;  // the call that the hook runs before
  int fail_errno = 0;    // when not 0, that call fails with it
  std::function<void()> before;

  bool look(const std::string& name, file_status* status) override {
    return step("look") && real().look(name, status);
  }
  bool resolve(const std::string& name, std::string* path) override {
    return step("resolve") && real().resolve(name, path);
  }
  bool may_write(const std::string& path) override {
    return step("may_write") && real().may_write(path);
  }
  bool read(const std::string& path, bool wait, std::string* bytes, file_status* status) override {
    return step("read") && real().read(path, wait, bytes, status);
  }
  bool create_temp(const std::string& target, temp_file* temp) override {
    return step("create_temp") && real().create_temp(target, temp);
  }
  bool own(const temp_file& temp, const file_status& like) override {
    return step("own") && real().own(temp, like);
  }
  bool keep_attributes(const std::string& from, const temp_file& temp) override {
    return step("keep_attributes") && real().keep_attributes(from, temp);
  }
  bool write(const temp_file& temp, std::string_view bytes) override {
    return step("write") && real().write(temp, bytes);
  }
  bool set_mode(const temp_file& temp, const file_status& like) override {
    return step("set_mode") && real().set_mode(temp, like);
  }
  bool flush(const temp_file& temp) override { return step("flush") && real().flush(temp); }
  bool close(temp_file& temp) override { return step("close") && real().close(temp); }
  bool replace(temp_file& temp, const std::string& target) override {
    return step("replace") && real().replace(temp, target);
  }
  void remove(temp_file& temp) override {
    step("remove");
    real().remove(temp);
  }

 private:
  static file_ops& real() { return system_file_ops(); }
  bool step(const char* name) {
    calls.emplace_back(name);
    if (calls.size() - 1 != at) return true;
    if (before) before();
    if (fail_errno == 0) return true;
    errno = fail_errno;
    return false;
  }
};

// A directory of its own for each test, removed after it.
class Fmt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vardeln-fmt-test-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Copies a fixture into the directory; returns its path there.
  std::string fixture(const std::string& name, const std::string& as = "") {
    fs::path to = dir / (as.empty() ? name : as);
    fs::copy_file(fs::path(VARDELN_FMT_CASES) / name, to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  // The names in the directory.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

}  // namespace

// Each mode over each fixture: the status, what goes to each stream (@F is
// the file's path), and whether a rewrite leaves the file in its sorted form
// or as it was.
TEST_F(Fmt, ModesOverFixtures) {
  struct {  // NOLINT(clang-analyzer-optin.performance.Padding): read as a table
    const char* file;
    const char* mode;
    int status;
    const char* err;
    bool sorted_after;  // else unchanged
  } cases[] = {
      {"sorted.tbl", "--check", 0, "", false},
      {"sorted.tbl", "", 0, "", false},
      {"unsorted.tbl", "--check", 1, "@F:5: key 'add' sorts before 'mov', the key above it\n",
       false},
      {"unsorted.tbl", "", 0, "", true},
      {"lf.tbl", "--check", 1,
       "@F:1: line ends are not CR LF (3 lines)\n"
       "@F:3: key 'a' sorts before 'b', the key above it\n"
       "@F:4: no count line '; table 2 lines'\n"
       "@F:4: no end marker line '@END'\n",
       false},
      {"lf.tbl", "", 0, "", true},
      {"drops.tbl", "--check", 1,
       "@F:3: a comment line after the last element line would be dropped\n"
       "@F:5: the end marker line's tail would be dropped\n"
       "@F:6: the lines after the end marker line would be dropped\n",
       false},
      {"drops.tbl", "", 1,
       "vardeln-fmt: @F: sorting would drop lines (--check names them); left as it is, --force "
       "rewrites it all the same\n",
       false},
      {"drops.tbl", "--force", 0, "", true},
      {"count.tbl", "--check", 1,
       "@F:3: key 'a' sorts before 'b', the key above it\n"
       "@F:4: the count line says 7, the table has 2\n"
       "@F:5: the end marker would be written as '@END'\n",
       false},
      {"count.tbl", "", 0, "", true},
      {"limit_512.tbl", "--check", 1, "@F:3: key 'k000' sorts before 'k511', the key above it\n",
       false},
      {"limit_512.tbl", "", 0, "", true},
      {"limit_513.tbl", "--check", 1, "@F:514: more than 512 element lines (513)\n", false},
      {"limit_513.tbl", "--force", 1,
       "vardeln-fmt: @F: 513 element lines, more than 512; left as it is\n", false},
      {"limit_513.tbl", "--diff", 1,
       "vardeln-fmt: @F: more than 512 element lines; it has no sorted form\n", false},
      {"conflict.tbl", "--check", 1,
       "@F:3: a merge conflict marker\n"
       "@F:5: a merge conflict marker\n"
       "@F:5: key '=======' sorts before 'mov', the key above it\n"
       "@F:7: a merge conflict marker\n"
       "@F:7: key '>>>>>>>' sorts before 'mov', the key above it\n"
       "@F:8: the count line says 3, the table has 5\n",
       false},
      {"conflict.tbl", "--force", 1,
       "vardeln-fmt: @F: merge conflict markers, line 3; resolve them first\n", false},
      {"conflict.tbl", "--diff", 1,
       "vardeln-fmt: @F: merge conflict markers, line 3; resolve them first\n", false},
      {"bom.tbl", "--check", 2,
       "vardeln-fmt: @F: begins with a UTF-8 byte order mark; a start marker behind it is not "
       "seen\n",
       false},
      {"bom.tbl", "", 2,
       "vardeln-fmt: @F: begins with a UTF-8 byte order mark; a start marker behind it is not "
       "seen\n",
       false},
      {"not_a_table.tbl", "--check", 2,
       "vardeln-fmt: @F: no start marker line (@TABLE); not a table\n", false},
      {"not_a_table.tbl", "", 2, "vardeln-fmt: @F: no start marker line (@TABLE); not a table\n",
       false},
  };
  for (const auto& c : cases) {
    std::string path = fixture(c.file);
    std::string before = read(path);
    std::vector<std::string> args;
    if (*c.mode) args.emplace_back(c.mode);
    args.push_back(path);
    outcome o = fmt(args);
    std::string what = std::string(c.file) + " " + c.mode;
    EXPECT_EQ(o.status, c.status) << what;
    EXPECT_EQ(o.err, replace_all(c.err, "@F", path)) << what;
    EXPECT_EQ(o.out, "") << what;
    EXPECT_EQ(read(path), c.sorted_after ? sorted_form(before) : before) << what;
    if (c.sorted_after) {
      EXPECT_NE(read(path), before) << what;
    }
    EXPECT_EQ(listing(), std::vector<std::string>{c.file}) << what;  // no temporary file left
    fs::remove(path);
  }
}

// The command line and the files it names, run from the test's directory:
// the status and every byte of both streams.
TEST_F(Fmt, Runs) {
  fixture("sorted.tbl", "s.tbl");
  fixture("unsorted.tbl", "u.tbl");
  const std::string usage = "usage: vardeln-fmt [--check | --diff] [--force] FILE...\n";
  const std::string u5 = ":5: key 'add' sorts before 'mov', the key above it\n";
  const std::string enoent = std::strerror(ENOENT);
  struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--version"}, 0, "vardeln-fmt 1.10\n", ""},
      {{}, 2, "", "vardeln-fmt: no FILE given\n" + usage},
      {{"--bogus", "u.tbl"}, 2, "", "vardeln-fmt: unknown option '--bogus'\n" + usage},
      {{"-x", "u.tbl"}, 2, "", "vardeln-fmt: unknown option '-x'\n" + usage},
      {{"--check=false", "u.tbl"}, 2, "", "vardeln-fmt: option '--check' takes no value\n" + usage},
      {{"--check=0", "u.tbl"}, 2, "", "vardeln-fmt: option '--check' takes no value\n" + usage},
      {{"--diff=off", "u.tbl"}, 2, "", "vardeln-fmt: option '--diff' takes no value\n" + usage},
      {{"--force=no", "u.tbl"}, 2, "", "vardeln-fmt: option '--force' takes no value\n" + usage},
      {{"--check", "--diff", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --check and --diff exclude each other\n" + usage},
      {{"--check", "--force", "u.tbl"},
       2,
       "",
       "vardeln-fmt: --force rewrites; --check and --diff change nothing\n" + usage},
      {{"--check", "s.tbl", "s.tbl"},
       0,
       "",
       "vardeln-fmt: s.tbl: named more than once; done once\n"},
      {{"--check", "u.tbl", "./u.tbl"},
       1,
       "",
       "u.tbl" + u5 + "vardeln-fmt: ./u.tbl: named more than once; done once\n"},
      {{"--check", "nofile.tbl", "u.tbl"},
       2,
       "",
       "vardeln-fmt: nofile.tbl: " + enoent + "\nu.tbl" + u5},
      {{"--check", "missing1", "missing2"},
       2,
       "",
       "vardeln-fmt: missing1: " + enoent + "\nvardeln-fmt: missing2: " + enoent + "\n"},
      {{"--check", "."}, 2, "", "vardeln-fmt: .: Is a directory\n"},
      {{"."}, 2, "", "vardeln-fmt: .: Is a directory\n"},
      {{"--check", "a\tb\n.tbl"}, 2, "", "vardeln-fmt: \"a\\tb\\n.tbl\": " + enoent + "\n"},
  };
  fs::path here = fs::current_path();
  fs::current_path(dir);
  for (const auto& c : cases) {
    outcome o = fmt(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.status, c.status) << what;
    EXPECT_EQ(o.out, c.out) << what;
    EXPECT_EQ(o.err, c.err) << what;
  }
  outcome help = fmt({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  EXPECT_NE(help.out.find("\n  --check "), std::string::npos);
  EXPECT_EQ(help.err, "");
  fs::current_path(here);
  EXPECT_EQ(read(dir / "u.tbl"), read(fs::path(VARDELN_FMT_CASES) / "unsorted.tbl"));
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
    o = fmt({"--check", c.name});
    EXPECT_EQ(o.err, c.shown + ":5: key 'add' sorts before 'mov', the key above it\n") << c.name;
    fs::remove(c.name);
  }
  fs::current_path(here);
}

// Wherever the rewrite fails, the file comes through byte for byte as it was
// and nothing is left beside it.
TEST_F(Fmt, EveryStepThatFailsLeavesTheFile) {
  std::string path = fixture("unsorted.tbl");
  const std::string before = read(path);
  fake_files names;
  ASSERT_EQ(fmt({path}, names).status, 0);
  std::vector<std::string> steps = names.calls;
  EXPECT_EQ(steps.size(), 13u);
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
    if (step == "replace") reason = "cannot replace it: " + eio;
    reason += "\n";
    EXPECT_EQ(o.err, head + reason) << step;
    EXPECT_EQ(o.status, step == "look" && k > 0 ? 1 : 2) << step;
    EXPECT_EQ(read(path), before) << step;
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
  for (bool moved : {true, false}) {
    for (size_t k = 0; k < steps.size() - 1; k++) {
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
      if (k == 0 || (k <= read_at && !moved)) {
        EXPECT_EQ(o.status, 0) << what;
        EXPECT_EQ(read(path), sorted_form(edit)) << what;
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

// A file already in its sorted form is not written at all.
TEST_F(Fmt, SortedFileIsNotTouched) {
  std::string path = fixture("sorted.tbl");
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(path, old);
  old = fs::last_write_time(path);  // as the file system keeps it
  EXPECT_EQ(fmt({path}).status, 0);
  EXPECT_EQ(fs::last_write_time(path), old);
}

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

// Both programs open a file by its UTF-8 name, on Windows too, where the
// name goes through the wide interface.
TEST_F(Fmt, UnicodeNames) {
  const std::string name = "\xe8\xa1\xa8 \xc3\xbc.tbl";  // U+8868, a space, U+00FC
  fs::path path = dir / fs::u8path(name);
  fs::copy_file(fs::path(VARDELN_FMT_CASES) / "unsorted.tbl", path);
  std::string before = read(path);
  std::string utf8 = (dir / fs::u8path(name)).u8string();
  outcome o = fmt({"--check", utf8});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, utf8 + ":5: key 'add' sorts before 'mov', the key above it\n");
  std::string text, err_text;
  output out, err;
  open_output(out, &text);
  open_output(err, &err_text);
  const char* argv[] = {"vardeln", utf8.c_str(), nullptr};
  EXPECT_EQ(run(2, argv, out, err), 0);
  EXPECT_EQ(text, sorted_form(before));
  EXPECT_EQ(fmt({utf8}).status, 0);
  EXPECT_EQ(read(path), sorted_form(before));
}
