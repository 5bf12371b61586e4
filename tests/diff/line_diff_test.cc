#include "diff/line_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vardeln;

TEST(LineDiff, LinesKeepTheirEnds) {
  struct {
    std::string text;
    line_list lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a\n"}},
      {"a\r\nb", {"a\r\n", "b"}},
      {"\n\n", {"\n", "\n"}},
      // A CR alone is inside its line: lines end at newlines only.
      {"a\rb\n", {"a\rb\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.text), c.lines) << c.text;
}

// Which lines are kept, as git's diff keeps them: the longest common
// subsequence, a run of changes placed as far down as it goes.
TEST(LineDiff, KeptLines) {
  struct {
    line_list a, b;
    std::vector<long> kept;
  } cases[] = {
      {{}, {}, {}},
      {{"a\n"}, {}, {-1}},
      {{}, {"a\n"}, {}},
      {{"a\n", "b\n", "c\n"}, {"a\n", "b\n", "c\n"}, {0, 1, 2}},
      {{"a\n", "b\n", "c\n"}, {"a\n", "c\n"}, {0, -1, 1}},
      {{"a\n", "c\n"}, {"a\n", "b\n", "c\n"}, {0, 2}},
      {{"a\n", "b\n"}, {"c\n", "d\n"}, {-1, -1}},
      // The deleted run goes down: "y", "x" rather than "x", "y".
      {{"x\n", "y\n", "x\n"}, {"x\n"}, {0, -1, -1}},
      {{"x\n", "x\n", "y\n"}, {"y\n", "x\n", "x\n"}, {1, 2, -1}},
      // A line and the same line without its newline differ.
      {{"a\n", "b"}, {"a\n", "b\n"}, {0, -1}},
  };
  for (const auto& c : cases) {
    std::vector<long> kept = kept_lines(c.a, c.b);
    EXPECT_EQ(kept, c.kept) << c.a.size() << " " << c.b.size();
  }
}

// The histogram diff keeps the run whose rarest line is rarest, where
// Myers keeps the most lines; where every line both share is held more
// than 64 times, it leaves the stretch to Myers. Each as git diff
// --histogram gives it.
TEST(LineDiff, HistogramKeptLines) {
  struct {
    line_list a, b;
    std::vector<long> kept, myers;
  } cases[] = {
      {{"b\n", "x\n", "x\n", "a\n", "b\n"},
       {"b\n", "b\n", "a\n"},
       {0, -1, -1, 2, -1},
       {0, -1, -1, -1, 1}},
      {{"b\n", "}\n", "}\n", "x\n"}, {"x\n", "}\n", "}\n"}, {-1, -1, -1, 0}, {-1, 1, 2, -1}},
      {{"a\n", "c\n", "c\n"}, {"c\n", "}\n", "a\n", "x\n", "}\n"}, {2, -1, -1}, {-1, -1, 0}},
      {{"}\n", "b\n", "c\n", "b\n"},
       {"b\n", "x\n", "x\n", "}\n"},
       {3, -1, -1, -1},
       {-1, -1, -1, 0}},
      {{}, {"a\n"}, {}, {}},
      {{"a\n"}, {}, {-1}, {-1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kept_lines(c.a, c.b, diff_algorithm::histogram), c.kept) << c.a.size();
    EXPECT_EQ(kept_lines(c.a, c.b), c.myers) << c.a.size();
  }
  // Two lines in two shuffles, "}" 64 or 65 times and "x" once more: at
  // 64 the histogram keeps runs of them as it does rare lines, and finds
  // another diff than Myers; at 65 no line may lead, and it is Myers'.
  unsigned state = 7;
  auto shuffle = [&](line_list& lines) {
    for (size_t i = lines.size(); i > 1; i--) {
      state = state * 1103515245 + 12345;
      std::swap(lines[i - 1], lines[(state >> 8) % i]);
    }
  };
  for (size_t repeats : {64, 65}) {
    line_list a(repeats, "}\n");
    a.insert(a.end(), repeats + 1, "x\n");
    line_list b = a;
    shuffle(a);
    shuffle(b);
    EXPECT_EQ(kept_lines(a, b, diff_algorithm::histogram) == kept_lines(a, b), repeats == 65)
        << repeats;
  }
}

// The kept lines rise in both texts and pair equal lines, however the texts
// are drawn.
TEST(LineDiff, KeptLinesRiseAndMatch) {
  unsigned state = 1;
  auto next = [&] { return (state = state * 1103515245 + 12345) >> 16; };
  for (int t = 0; t < 200; t++) {
    line_list a, b;
    static const char* few[] = {"a\n", "b\n", "c\n", "\n"};
    for (unsigned n = next() % 40; n > 0; n--) a.push_back(few[next() % 4]);
    for (unsigned n = next() % 40; n > 0; n--) b.push_back(few[next() % 4]);
    for (diff_algorithm algorithm : {diff_algorithm::myers, diff_algorithm::histogram}) {
      std::vector<long> kept = kept_lines(a, b, algorithm);
      ASSERT_EQ(kept.size(), a.size());
      long last = -1;
      for (size_t i = 0; i < a.size(); i++) {
        if (kept[i] < 0) continue;
        EXPECT_GT(kept[i], last);
        EXPECT_EQ(a[i], b[static_cast<size_t>(kept[i])]);
        last = kept[i];
      }
    }
  }
}
