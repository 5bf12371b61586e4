// What a rewrite keeps of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fmt_test_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#ifndef VARDELN_GENERIC_POSIX
#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fmt_test;

#ifndef _WIN32
namespace {

#ifndef VARDELN_GENERIC_POSIX
// The ACL as text, entries joined by commas. Ids stay numeric, so 65534 reads the same whatever
// name the system gives it. An ACL that cannot be read, or has no text form, gives an empty
// string.
std::string acl_text(const std::string& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "";
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string s = text != nullptr ? text : "";
  // acl_free releases the text as well as the ACL, so the text is copied into s first.
  acl_free(text);
  acl_free(acl);
  return s;
}

// The value of one extended attribute, of at most 64 bytes; a longer one, like a missing one,
// makes getxattr fail and gives an empty string.
std::string xattr_of(const std::string& path, const char* name) {
  char value[64];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "" : std::string(value, static_cast<size_t>(n));
}

#else
// The generic hooks keep neither, so the cases that set them are left out.
std::string acl_text(const std::string&) { return ""; }
#endif

}  // namespace

// The new table is the old one in all but its bytes.
TEST_F(Fmt, RewriteKeepsWhatTheFileHas) {
  std::string path = fixture("unsorted.tbl");
  std::string before = read(path);
  struct {
    // The first cases carry the special bits too: 02000 set-group-ID, 04000 set-user-ID, 01000
    // sticky.
    mode_t mode;
    bool acl;
    bool group_only;  // the owner is the new file's own; its group alone differs
  } cases[] = {{0640, false, false},  {02664, false, false}, {04755, false, false},
               {01600, false, false}, {0660, true, false},   {0640, false, true}};
  for (const auto& c : cases) {
    write(path, before);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
#ifdef VARDELN_GENERIC_POSIX
    if (c.acl) continue;
#else
    if (c.acl) {
      // The mask r-- is narrower than the named user's rw-, and stat shows the mask as the group
      // bits: 0660 becomes 0640. A rewrite must bring back mask and entries both.
      acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,m::r--,o::---");
      ASSERT_NE(acl, nullptr);
      ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
      acl_free(acl);
    }
    // Not every file system takes user attributes; where this fails, the check after the rewrite
    // is skipped.
    bool xattrs = setxattr(path.c_str(), "user.vardeln", "kept", 4, 0) == 0;
#endif
    // Only root can give a file away. For other users the table keeps their own ids, and the
    // checks below still hold.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), c.group_only ? 0 : 65534, 65534), 0);
    }
    // Taken after chown, which may clear the set-user-ID and set-group-ID bits, so the comparison
    // is with what the file really has, not with c.mode.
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
#ifndef VARDELN_GENERIC_POSIX
    if (xattrs) {
      EXPECT_EQ(xattr_of(path, "user.vardeln"), "kept");
    }
#endif
    EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
    // Removing the table drops its owner, ACL and attribute, so that the next case starts from a
    // new file.
    fs::remove(path);
    fixture("unsorted.tbl");
  }
}

// The temporary file's name is short, so that any name that fits is
// rewritten.
TEST_F(Fmt, LongestNameIsRewritten) {
  // 255 bytes is the usual limit for a name; a temporary name made by lengthening this one would
  // not fit.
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
  // The table is reported once, under its first spelling; each later spelling gets a note and is
  // not counted, hence 1 of 1.
  EXPECT_EQ(o.err, path + ":5:1: warning: key 'add' sorts before 'mov', the key above it\n" +
                       "vardeln-fmt: " + slashes + ": named more than once; done once\n" +
                       "vardeln-fmt: " + upper + ": named more than once; done once\n" +
                       "1 of 1 table not in sorted form; vardeln-fmt FILE... sorts them\n");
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
  // Masked, since the system may set other attributes, such as the archive bit.
  EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  write(path, before);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  o = fmt({path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "vardeln-fmt: " + path + ": cannot write: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(read(path), before);
  // Windows does not delete a read-only file, so the attribute is cleared before cleanup.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(listing(), std::vector<std::string>{"unsorted.tbl"});
}
#endif
