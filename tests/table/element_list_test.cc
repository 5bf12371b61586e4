/*
 * Checks how table lines become elements and in what order these come out. sorted() takes a body's
 * text and returns the sorted elements as strings, each with its comment lines in front; build()
 * fills a body whose list and text are then asked for single keys. The last test checks the
 * integer prefixes that stand in for keys in comparisons.
 */
#include "table/element_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "element_list_util.h"

using namespace vardeln;

using namespace element_list_test;

TEST(ElementList, OrdersByKeyAndKeepsFileOrderAmongEqualKeys) {
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted(""), v{});
  EXPECT_EQ(sorted("zzz 1\n"), v{"zzz 1\n"});
  EXPECT_EQ(sorted("mov 1\nadd 2\nmov 3\n"), (v{"add 2\n", "mov 1\n", "mov 3\n"}));
  EXPECT_EQ(sorted("add 2\nMOV 5\n"), (v{"MOV 5\n", "add 2\n"}));
  EXPECT_EQ(sorted("movb 6\nmov 1\n"), (v{"mov 1\n", "movb 6\n"}));
  // Bytes compare as unsigned: 0xe0 goes behind 'z' (0x7a), where a signed char would put it
  // first.
  EXPECT_EQ(sorted("\xe0x 1\nzzz 2\n"), (v{"zzz 2\n", "\xe0x 1\n"}));
  EXPECT_EQ(sorted("b 1\na 2\nb 3\na 4\nb 5\n"), (v{"a 2\n", "a 4\n", "b 1\n", "b 3\n", "b 5\n"}));
}

TEST(ElementList, CommentsStayWithTheirElement) {
  using v = std::vector<std::string>;
  // A comment goes with the element after it, so the last one, with no element to follow, is not
  // in the result.
  EXPECT_EQ(sorted("; one\nmov 1\n; two\n; two more\nadd 2\n; three\nmov 3\n; left over\n"),
            (v{"; two\n; two more\nadd 2\n", "; one\nmov 1\n", "; three\nmov 3\n"}));
}

TEST(ElementList, BlankLinesTakeThePreviousKey) {
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted("mov 1\nadd 2\n\n"), (v{"add 2\n", "\n", "mov 1\n"}));
  // With no key before it, the first blank line has the empty key and sorts to the front; the last
  // one takes "add".
  EXPECT_EQ(sorted("\nadd 2\n \t\n"), (v{"\n", "add 2\n", " \t\n"}));
  EXPECT_EQ(sorted("mov 1\n\nadd 0\nmov 3\n"), (v{"add 0\n", "mov 1\n", "\n", "mov 3\n"}));
}

TEST(ElementList, ZeroBytesBelongToKeys) {
  // The keys are "ab\0c", "ab" and "ab\0". A shorter key goes before a longer one that starts with
  // it, so the order is b, c, a.
  std::string a("ab\0c 1\n", 7), b("ab 2\n"), c("ab\0 3\n", 6);
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted(a + b + c), (v{b, c, a}));
}

TEST(ElementList, KeyOfEachElement) {
  body b;
  std::string k(20, 'q');
  // Six lines make four elements, since the two comments join what follows them; the second one
  // belongs to a blank line, which still takes k.
  build(b, "; c\n  mov 1\n\n" + k + "\n; c\n\t\n");
  std::vector<std::string> want = {"mov", "mov", k, k};
  ASSERT_EQ(element_count(b.list), want.size());
  for (uint32_t i = 0; i < want.size(); i++)
    EXPECT_EQ(element_key(b.list, b.text(), i), want[i]) << i;
  body empty;
  build(empty, "\n");
  EXPECT_EQ(element_key(empty.list, empty.text(), 0), "");
}

// Wherever two keys' prefixes differ, they must order the keys as the keys
// compare; where they are equal and not partial, the keys must be equal.
TEST(ElementList, KeyPrefixOrdersKeys) {
  using namespace std::string_literals;
  const std::vector<std::string> keys = {
      ""s,          "a"s,        "a\0"s,      "a\0\0"s,      "ab"s,      "abcdefg"s,
      "abcdefg\0"s, "abcdefgh"s, "abcdefgi"s, "abcdefghij"s, "B"s,       "\x7f"s,
      "\x80"s,      "\xff"s,     "\xff\xff"s, "0"s,          "zzzzzzzz"s};
  for (const auto& a : keys)
    for (const auto& b : keys) {
      // "a" and "a\0" need different prefixes, so padding short keys with zeros alone would not
      // do. Only two keys of 8 bytes or more, such as "abcdefgh" and "abcdefghij", may share one.
      uint64_t pa = key_prefix(a), pb = key_prefix(b);
      if (pa != pb)
        EXPECT_EQ(pa < pb, a < b) << a << " / " << b;
      else if (!prefix_is_partial(pa))
        EXPECT_EQ(a, b);
      else
        EXPECT_TRUE(a.size() >= 8 && b.size() >= 8);
    }
}
