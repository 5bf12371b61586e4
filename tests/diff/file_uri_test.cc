#include "diff/file_uri.h"

#include <gtest/gtest.h>

#include <string>

// Each path as a URI reference, an absolute one as its file: URI, and where
// that is a file: URI, the path it gives back: one rule for the server's
// URIs and the SARIF log's.
TEST(FileUri, BothWays) {
  struct {
    const char *path, *uri;
  } cases[] = {
      {"t.tbl", "t.tbl"},
      {"d/a b.tbl", "d/a%20b.tbl"},
      {"a,b:c%.tbl", "a%2Cb%3Ac%25.tbl"},
      {"\xc3\xa9.tbl", "%C3%A9.tbl"},
      {"-~_.tbl", "-~_.tbl"},
      // Every digit and letter stands as it is, the ends of their ranges too.
      {"09azAZ.tbl", "09azAZ.tbl"},
      {"/w/t.tbl", "file:///w/t.tbl"},
      {"/w s/a%b.tbl", "file:///w%20s/a%25b.tbl"},
      {"/\xc3\xa9.tbl", "file:///%C3%A9.tbl"},
      // A colon of a name is encoded alike in both; a drive's is kept.
      {"/t/a:b.tbl", "file:///t/a%3Ab.tbl"},
      {"C:/w/t.tbl", "file:///C:/w/t.tbl"},
      {"C:/w/a:b.tbl", "file:///C:/w/a%3Ab.tbl"},
      // A drive's colon is a drive's only before its path: "C:x" is a name.
      {"C:x", "C%3Ax"},
      {"1:/x", "1%3A/x"},
#ifdef _WIN32
      {"C:\\d\\t.tbl", "file:///C:/d/t.tbl"},
      {"d\\t.tbl", "d/t.tbl"},
#else
      // A backslash is a byte of a name, and the name is the file's own,
      // not the sorted table of the same name with a slash.
      {"back\\slash.tbl", "back%5Cslash.tbl"},
      {"/d\\t.tbl", "file:///d%5Ct.tbl"},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vardeln::uri_reference(c.path), c.uri) << c.path;
    std::string uri = c.uri;
    if (uri.compare(0, 7, "file://") != 0) continue;
    EXPECT_EQ(vardeln::file_uri_of(c.path), c.uri) << c.path;
    std::string back = c.path;
#ifdef _WIN32
    for (char& ch : back)
      if (ch == '\\') ch = '/';
#endif
    EXPECT_EQ(vardeln::path_of_file_uri(c.uri), back) << c.uri;
  }
}

// URIs as clients write them: a drive's colon encoded, as VS Code does;
// another host's, another scheme's and a broken escape.
TEST(FileUri, ClientsUris) {
  struct {
    const char *uri, *path;
  } cases[] = {
      {"file:///c%3A/w", "c:/w"},
      {"file:///C:", "C:"},
      {"file://host/w", ""},
      {"untitled:Untitled-1", ""},
      {"file:///bad%zz%4", "/bad%zz%4"},
      {"file:///ab%3A", "/ab:"},
      // Escapes in either case, the ends of the hex digits too.
      {"file:///%2a%2A%3b%7e%7E%2f", "/**;~~/"},
      {"file:///%c3%a9%C3%A9", "/\xc3\xa9\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(vardeln::path_of_file_uri(c.uri), c.path) << c.uri;
}
