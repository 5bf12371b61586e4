#include "merge3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vardeln;

namespace {

// Each unit is a letter; a part is written as its letters, a conflict as
// <ours|theirs>.
std::vector<std::string_view> units(const std::string& letters) {
  std::vector<std::string_view> u;
  for (const char& c : letters) u.emplace_back(&c, 1);
  return u;
}

std::string merged(const std::string& base, const std::string& ours, const std::string& theirs) {
  std::string out;
  for (const merge_part& p : merge3(units(base), units(ours), units(theirs))) {
    if (!p.conflict) {
      for (std::string_view u : p.merged) out += u;
      continue;
    }
    out += "<";
    for (std::string_view u : p.ours) out += u;
    out += "|";
    for (std::string_view u : p.theirs) out += u;
    out += ">";
  }
  return out;
}

}  // namespace

TEST(Merge3, Sequences) {
  struct {
    const char *base, *ours, *theirs, *result;
  } cases[] = {
      {"abc", "abc", "abc", "abc"},           // nothing changed
      {"abc", "aXc", "abc", "aXc"},           // one side's change
      {"abc", "abc", "aXc", "aXc"},           // the other side's
      {"abc", "aXc", "aXc", "aXc"},           // both the same
      {"abc", "aXc", "aYc", "a<X|Y>c"},       // both differently
      {"abcde", "aXcde", "abcYe", "aXcYe"},   // apart
      {"abc", "aXbc", "abYc", "aXbYc"},       // insertions at different places
      {"ab", "aXb", "aYb", "a<X|Y>b"},        // insertions at one place
      {"abc", "ac", "abc", "ac"},             // a deletion
      {"abc", "ac", "aYc", "a<|Y>c"},         // deletion against change
      {"abc", "ac", "ac", "ac"},              // the same deletion
      {"", "X", "", "X"},                     // from nothing
      {"", "X", "Y", "<X|Y>"},                // both from nothing
      {"abc", "", "abc", ""},                 // all deleted
      {"abcd", "aXYd", "abcd", "aXYd"},       // a longer change
      {"abcd", "aXcd", "abYd", "a<Xc|bY>d"},  // adjacent changes overlap
      {"abc", "Xabc", "abcY", "XabcY"},       // at both ends
  };
  for (const auto& c : cases)
    EXPECT_EQ(merged(c.base, c.ours, c.theirs), c.result)
        << c.base << " " << c.ours << " " << c.theirs;
}

// Each clean stretch is one part, and a conflict stands between two.
TEST(Merge3, Parts) {
  std::vector<merge_part> parts = merge3(units("abcde"), units("aXcde"), units("aYcZe"));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_FALSE(parts[0].conflict);
  EXPECT_EQ(parts[0].merged.size(), 1u);
  EXPECT_TRUE(parts[1].conflict);
  EXPECT_FALSE(parts[2].conflict);
  EXPECT_EQ(parts[2].merged.size(), 3u);  // c, Z, e
}
