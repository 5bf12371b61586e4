#include "table/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "element_list_util.h"

using namespace vardeln;
using namespace element_list_test;

namespace {

// The lines of pairs of key and line, in a stable sort by key.
std::vector<std::string> stably_sorted(std::vector<std::pair<std::string, std::string>> want) {
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  lines.reserve(want.size());
  for (const auto& w : want) lines.push_back(w.second);
  return lines;
}

}  // namespace

// Enough elements for every path of the radix sort: many equal keys, keys
// that share long prefixes and skewed first bytes.
TEST(KeySort, LargeSortMatchesStableSort) {
  std::mt19937 rng(3);
  std::string text;
  std::vector<std::pair<std::string, std::string>> want;  // key, line
  for (int i = 0; i < 200000; i++) {
    std::string key;
    switch (rng() % 4) {
      case 0:
        key = "m" + std::to_string(rng() % 50);
        break;
      case 1:
        key = "longprefix" + std::to_string(rng() % 1000);
        break;
      case 2:
        key = std::string(1, static_cast<char>(rng() % 256)) + "x";
        if (static_cast<unsigned char>(key[0]) <= ' ' || key[0] == ';') key[0] = 'q';
        break;
      default:
        key = "mov";
    }
    std::string line = key + " " + std::to_string(i) + "\n";
    text += line;
    want.emplace_back(key, line);
  }
  EXPECT_EQ(sorted(text), stably_sorted(want));
}

// Keys that agree far beyond the prefix: runs that share 100 bytes and then
// differ, keys that are prefixes of others at any depth, equal long keys,
// and blank lines that inherit such keys, in runs large and small.
TEST(KeySort, KeysWithLongSharedPrefixes) {
  std::mt19937 rng(9);
  for (size_t count : {3u, 40u, 3000u}) {
    std::string text;
    std::vector<std::pair<std::string, std::string>> want;  // key, line
    std::string last_key;
    for (size_t i = 0; i < count; i++) {
      std::string line;
      if (i > 0 && rng() % 10 == 0) {
        line = "\n";
      } else {
        std::string shared = std::string(rng() % 2 ? 100 : 8 + rng() % 20, 'p');
        last_key = shared.substr(0, shared.size() - rng() % 3) + std::string(rng() % 4, 'q') +
                   std::to_string(rng() % 50);
        line = last_key + " " + std::to_string(i) + "\n";
      }
      text += line;
      want.emplace_back(last_key, line);
    }
    EXPECT_EQ(sorted(text), stably_sorted(want)) << count;
  }
}

// Keys of two letters, 8 to 24 bytes long, share prefixes of every length
// and end at every depth of the sort. The order must be that of a stable
// sort by key, and each element must come out with the prefix of its own
// key, which the trace reads.
TEST(KeySort, TwoLetterKeysKeepTheirPrefixes) {
  std::mt19937 rng(41);
  std::vector<std::string> fixed = {"aaaaaaaabcccccy1", "aaaaaaaabcccccx1", "aaaaaaaa0"};
  for (int round = 0; round < 200; round++) {
    std::vector<std::string> keys = round == 0 ? fixed : std::vector<std::string>{};
    size_t n = round == 0 ? 3 : 2 + rng() % (round % 10 == 0 ? 400 : 40);
    while (keys.size() < n) {
      std::string key(8 + rng() % 17, 'a');
      for (char& c : key) c = rng() % 3 == 0 ? 'b' : 'a';
      keys.push_back(key);
    }
    std::string text;
    for (size_t i = 0; i < n; i++) text += keys[i] + " " + std::to_string(i) + "\n";
    body b;
    build(b, text);
    sort_elements(b.list, b.text());
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t x, uint32_t y) { return keys[x] < keys[y]; });
    for (size_t i = 0; i < n; i++) {
      const element& e = b.list.elements[i];
      ASSERT_EQ(e.index, order[i]) << "round " << round << ", place " << i;
      ASSERT_EQ(prefix_of(e), key_prefix(keys[e.index])) << "round " << round << ", place " << i;
    }
  }
}

// Keys that agree in their first bytes are told apart by the whole key.
TEST(KeySort, LongKeysCompareWhole) {
  std::string k(40, 'k');
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted(k + "b 1\n" + k + "a 2\n" + k + " 3\n" + k + "a 4\n"),
            (v{k + " 3\n", k + "a 2\n", k + "a 4\n", k + "b 1\n"}));
  EXPECT_EQ(sorted("abcdefgz\nabcdefga\nabcdefg\n"), (v{"abcdefg\n", "abcdefga\n", "abcdefgz\n"}));
  // A blank line after a long key sorts with it.
  EXPECT_EQ(sorted(k + "b 1\n\n" + k + "a 2\n"), (v{k + "a 2\n", k + "b 1\n", "\n"}));
}
