#include "diff/unified_diff.h"

#include <gtest/gtest.h>

#include <string>

using namespace vardeln;

// The diffs as GNU diff -u writes them, with three lines of context; but
// a hunk's count is written even where it is 1, which patch reads alike.
TEST(UnifiedDiff, AsDiffWritesIt) {
  struct {
    std::string from, to, name, diff;
  } cases[] = {
      {"a\nb\n", "a\nb\n", "t", ""},
      {"a\nb\n", "a\nc\n", "t.tbl", "--- t.tbl\n+++ t.tbl\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n"},
      {"a", "b", "t",
       "--- t\n+++ t\n@@ -1,1 +1,1 @@\n-a\n\\ No newline at end of file\n+b\n"
       "\\ No newline at end of file\n"},
      // Changes eight lines apart are two hunks; six apart, one.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "one\n2\n3\n4\n5\n6\n7\n8\n9\nten\n", "t.tbl",
       "--- t.tbl\n+++ t.tbl\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n"
       "-10\n+ten\n"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\nX\n5\n6\n7\nY\n", "t",
       "--- t\n+++ t\n@@ -1,8 +1,8 @@\n 1\n 2\n 3\n-4\n+X\n 5\n 6\n 7\n-8\n+Y\n"},
      // CRs are bytes of their lines; a name that needs quotes has them.
      {"a\r\n", "b\r\n", "a\tb", "--- \"a\\tb\"\n+++ \"a\\tb\"\n@@ -1,1 +1,1 @@\n-a\r\n+b\r\n"},
      {"", "a\n", "t", "--- t\n+++ t\n@@ -0,0 +1,1 @@\n+a\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(unified_diff(c.from, c.to, c.name), c.diff) << c.to;
}

// The histogram diff keeps the rare line where Myers keeps the most lines,
// as git diff --histogram and git diff show the same change.
TEST(UnifiedDiff, ByEitherAlgorithm) {
  std::string from = "b\n}\n}\nx\n", to = "x\n}\n}\n";
  EXPECT_EQ(unified_diff(from, to, "t", diff_algorithm::histogram),
            "--- t\n+++ t\n@@ -1,4 +1,3 @@\n-b\n-}\n-}\n x\n+}\n+}\n");
  EXPECT_EQ(unified_diff(from, to, "t"), "--- t\n+++ t\n@@ -1,4 +1,3 @@\n-b\n+x\n }\n }\n-x\n");
}
