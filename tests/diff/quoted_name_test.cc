#include "diff/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

using namespace vardeln;

// Names as git writes them in diff headers: as they are, or C-quoted where a
// byte would break the line or be read back as something else.
TEST(QuotedName, AsGitQuotesThem) {
  struct {
    std::string name, shown;
  } cases[] = {
      {"t.tbl", "t.tbl"},
      {"a b.tbl", "a b.tbl"},
      {"tab\there", "\"tab\\there\""},
      {"new\nline", "\"new\\nline\""},
      {"cr\r", "\"cr\\r\""},
      {"q\"uote", "\"q\\\"uote\""},
      {std::string("nul\0x", 5), "\"nul\\000x\""},
      {"\x1b[0m", "\"\\033[0m\""},
      {"del\x7f", "\"del\\177\""},
      // Bytes past ASCII are a name's UTF-8, shown as they are.
      {"t\xc3\xa4.tbl", "t\xc3\xa4.tbl"},
#ifdef _WIN32
      {"dir\\t.tbl", "dir\\t.tbl"},
#else
      {"back\\slash", "\"back\\\\slash\""},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_name(c.name), c.shown) << c.name;
    EXPECT_EQ(needs_quotes(c.name), c.shown != c.name) << c.name;
  }
}
