#include "text/gap_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// A text changed anywhere, its gap moved with each change, holds what a
// string changed the same way holds, in both its runs and in one.
#include "test_util.h"

TEST(GapText, HoldsWhatAStringChangedAlikeHolds) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; trial++) {
    std::string model(rng() % 50, 'a');
    vardeln::gap_text text;
    text.assign(model);
    for (int change = 0; change < 60; change++) {
      size_t from = rng() % (model.size() + 1);
      size_t to = from + rng() % (model.size() - from + 1) % 8;
      // Mostly a keystroke; now and then a paste that outgrows the gap.
      std::string with(rng() % 10 == 0 ? rng() % 300 : rng() % 3,
                       static_cast<char>('b' + change % 20));
      model.replace(from, to - from, with);
      text.replace(from, to, with);
      ASSERT_EQ(text.size(), model.size());
      vardeln::split_text v = text.view();
      ASSERT_EQ(v.front.size(), from + with.size()) << "the gap behind the change";
      ASSERT_EQ(v.str(), model);
      for (size_t i = 0; i < model.size(); i += 1 + rng() % 7) ASSERT_EQ(v[i], model[i]);
      if (rng() % 4 == 0) text.move_gap(rng() % (model.size() + 1));
      if (rng() % 9 == 0) {
        ASSERT_EQ(text.whole(), model);
      }
      ASSERT_EQ(text.view().str(), model);
    }
  }
}

// Line starts changed at any line, for a text that grows or shrinks there,
// are those of a list changed alike, the starts behind the change moved.
TEST(GapText, LineStartsMoveWithTheTextBehindAChange) {
  std::mt19937 rng(4);
  for (int trial = 0; trial < 200; trial++) {
    std::vector<size_t> model{0};
    size_t size = 0;
    for (size_t n = rng() % 20; n > 0; n--) model.push_back(size += 1 + rng() % 5);
    size += rng() % 3;
    vardeln::line_starts starts;
    starts.assign(model, size);
    for (int change = 0; change < 40; change++) {
      // The starts begin..end give way to fresh ones for bytes that take
      // the place of those from model[begin] up to model[end].
      size_t begin = 1 + rng() % model.size(), end = std::min(model.size(), begin + rng() % 3);
      if (begin > end) begin = end;
      size_t from = model[begin - 1], old_to = end < model.size() ? model[end] : size;
      size_t new_to = from + rng() % 12;
      std::vector<size_t> fresh;
      for (size_t p = from + 1; p < new_to; p += 1 + rng() % 4) fresh.push_back(p);
      for (size_t i = end; i < model.size(); i++) model[i] = model[i] - old_to + new_to;
      model.erase(model.begin() + static_cast<long>(begin), model.begin() + static_cast<long>(end));
      model.insert(model.begin() + static_cast<long>(begin), fresh.begin(), fresh.end());
      size = size - old_to + new_to;
      starts.replace(begin, end, fresh, size);
      ASSERT_EQ(starts_of(starts), model) << "trial " << trial << ", change " << change;
      size_t offset = rng() % (size + 1);
      size_t line = static_cast<size_t>(std::upper_bound(model.begin(), model.end(), offset) -
                                        model.begin()) -
                    1;
      ASSERT_EQ(starts.line_of(offset), line);
    }
  }
}
