#include "merge/merge3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vardeln;

namespace {

// Each unit is a letter; a part is written as its letters, a conflict as
// <ours|theirs>.
std::vector<std::string_view> letters_of(const std::string& letters) {
  std::vector<std::string_view> u;
  for (const char& c : letters) u.emplace_back(&c, 1);
  return u;
}

// The parts as letters, a conflict as <ours|theirs>.
std::string shown(const std::vector<merge_part>& parts, const merge_inputs& in) {
  std::string out;
  auto add = [&](const std::vector<std::string_view>& u, unit_run r) {
    for (size_t x = r.from; x < r.to; x++) out += u[x];
  };
  for (const merge_part& p : parts) {
    if (!p.conflict()) {
      add(merged_units(p, in), merged_run(p));
      continue;
    }
    out += "<";
    add(in.ours, p.ours);
    out += "|";
    add(in.theirs, p.theirs);
    out += ">";
  }
  return out;
}

std::string merged(const std::string& base, const std::string& ours, const std::string& theirs,
                   bool narrowed = false) {
  std::vector<std::string_view> b = letters_of(base), o = letters_of(ours), t = letters_of(theirs);
  merge_inputs in{b, o, t};
  std::vector<merge_part> parts = merge3(in);
  if (!narrowed) return shown(parts, in);
  std::vector<merge_part> narrow;
  narrow_conflicts(parts, in, conflict_joining::short_or_bare_runs,
                   [&](const merge_part& p) { narrow.push_back(p); });
  return shown(narrow, in);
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

// Unchanged units come as one part; each side's change taken, even one
// that drops units, is a part of its own, and a conflict stands between
// two.
TEST(Merge3, Parts) {
  std::string base = "abcdef", ours = "aXcdf", theirs = "aYcZdef";
  std::vector<std::string_view> b = letters_of(base), o = letters_of(ours), t = letters_of(theirs);
  std::vector<merge_part> parts = merge3({b, o, t});
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_FALSE(parts[0].conflict());
  EXPECT_FALSE(parts[0].changed());
  EXPECT_TRUE(parts[1].conflict());
  EXPECT_EQ(parts[1].base.size(), 1u);  // b
  EXPECT_FALSE(parts[2].changed());     // c
  EXPECT_TRUE(parts[3].changed());      // Z
  EXPECT_FALSE(parts[4].changed());     // d
  EXPECT_TRUE(parts[5].changed());      // e dropped
  EXPECT_EQ(merged_run(parts[5]).size(), 0u);
  EXPECT_FALSE(parts[6].changed());  // f
}

// A conflict narrowed to where its sides differ; conflicts that three
// unchanged units or fewer part become one, and so do those that only units
// without a letter or digit part; a change taken between them keeps them
// apart. Each result is git merge-file's for the same lines.
TEST(Merge3, NarrowedConflicts) {
  struct {
    const char *base, *ours, *theirs, *result;
  } cases[] = {
      {"abc", "aXYZc", "aXQZc", "aX<Y|Q>Zc"},
      {"abcdefg", "aXcdeYg", "aPcdeQg", "a<XcdeY|PcdeQ>g"},
      {"abcdefgh", "aXcdefYh", "aPcdefQh", "a<X|P>cdef<Y|Q>h"},
      {"ab----ch", "aX----Yh", "aP----Qh", "a<X----Y|P----Q>h"},
      {"abcdefg", "aXceYg", "aPcdeQg", "a<X|P>ce<Y|Q>g"},
      {"abc", "aXc", "aXc", "aXc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(merged(c.base, c.ours, c.theirs, true), c.result)
        << c.base << " " << c.ours << " " << c.theirs;
}
