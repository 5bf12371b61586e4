/*
 * Runs one table of patterns and names through the wildcard matcher twice, with case kept and with
 * case folded, then checks which operands count as having a wildcard.
 */
#include "file_list.h"

#include <gtest/gtest.h>

using namespace vardeln;

TEST(FileList, Wildcards) {
  struct {
    const char *pattern, *name;
    // Only "*.tbl" against "A.TBL" tells the two apart: false as written, true once folded.
    bool match, folded;
  } cases[] = {
      {"*.tbl", "a.tbl", true, true},
      {"*.tbl", ".tbl", true, true},
      {"*.tbl", "a.tbl.x", false, false},
      {"*.tbl", "A.TBL", false, true},
      {"a?c", "abc", true, true},
      {"a?c", "ac", false, false},
      {"*", "", true, true},
      {"a*b*c", "aXbYbZc", true, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"**x", "x", true, true},
      {"", "", true, true},
      {"", "a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_wildcard(c.pattern, c.name, false), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(matches_wildcard(c.pattern, c.name, true), c.folded) << c.pattern << " " << c.name;
  }
  // A '*' counts even after a directory part.
  EXPECT_TRUE(has_wildcard("a/*.tbl"));
  EXPECT_TRUE(has_wildcard("?"));
  EXPECT_FALSE(has_wildcard("a.tbl"));
}
