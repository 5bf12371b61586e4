#include "table_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_util.h"

using namespace vardeln;

namespace {

std::string all_findings(const table_check& c) {
  std::string s;
  for (const finding& f : c.findings) s += std::to_string(f.line) + ": " + f.what + "\n";
  return s;
}

}  // namespace

// A table is in its sorted form exactly when the check finds nothing, so
// that --check and a rewrite never disagree.
TEST(TableCheck, FindsSomethingExactlyWhenNotSorted) {
  std::mt19937 rng(29);
  for (int round = 0; round < 300; round++) {
    std::string input = random_table(rng, rng() % 30);
    reference::result sorted = run_sorter(input, 0);
    if (sorted.status != 0) continue;
    table_check c = check_table(input);
    ASSERT_TRUE(c.has_table);
    if (sorted.out == input)
      EXPECT_EQ(all_findings(c), "") << input;
    else
      EXPECT_NE(all_findings(c), "") << input;
    table_check again = check_table(sorted.out);
    EXPECT_EQ(all_findings(again), "") << sorted.out;
    EXPECT_FALSE(drops_content(again));
  }
}

// What sorting loses is named as dropped; what it only rewrites is not.
TEST(TableCheck, DroppedContent) {
  struct {
    std::string input;
    bool drops;
  } cases[] = {
      {"@TABLE\r\nb 1\r\na 2\r\n", false},
      {"@TABLE\nb 1\n@end\n", false},
      {"@TABLE\r\nb 1\r\n; table 9 lines\r\n@END\r\n", false},
      {"@TABLE\r\nb 1\r\n; note\r\n; table 1 lines\r\n@END\r\n", true},
      {"@TABLE\r\nb 1\r\n; table 1 lines\r\n@END here\r\n", true},
      {"@TABLE\r\nb 1\r\n; table 1 lines\r\n@END\r\nmore\r\n", true},
      {"@TABLE\r\nb\r1\r\n; table 1 lines\r\n@END\r\n", true},
      {"@TABLE\r\nb 1\r\n\x1a; table 1 lines\r\n", true},
  };
  for (const auto& c : cases) {
    table_check check = check_table(c.input);
    EXPECT_EQ(drops_content(check), c.drops) << c.input << all_findings(check);
  }
  EXPECT_FALSE(check_table("no table\r\n").has_table);
}
