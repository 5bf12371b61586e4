#include "element_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dos_text.h"

using namespace vardeln;

namespace {

// The body is read as the run reads it, so offsets and spans are real.
struct body {
  line_reader reader;
  element_list list;
  const char* text() const { return reader.data; }
};

void build(body& b, const std::string& text) {
  b.reader.source.text = text;
  ASSERT_TRUE(read_body(b.reader, b.list));
}

// The spans of the sorted list, each an element line with its comments.
std::vector<std::string> spans(const body& b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < element_count(b.list); i++) {
    uint32_t index = b.list.elements[i].index;
    out.emplace_back(b.text() + span_begin(b.list, index),
                     span_end(b.list, index) - span_begin(b.list, index));
  }
  return out;
}

std::vector<std::string> sorted(const std::string& text) {
  body b;
  build(b, text);
  sort_elements(b.list, b.text());
  return spans(b);
}

}  // namespace

TEST(ElementList, OrdersByKeyAndKeepsFileOrderAmongEqualKeys) {
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted(""), v{});
  EXPECT_EQ(sorted("zzz 1\n"), v{"zzz 1\n"});
  EXPECT_EQ(sorted("mov 1\nadd 2\nmov 3\n"), (v{"add 2\n", "mov 1\n", "mov 3\n"}));
  EXPECT_EQ(sorted("add 2\nMOV 5\n"), (v{"MOV 5\n", "add 2\n"}));
  EXPECT_EQ(sorted("movb 6\nmov 1\n"), (v{"mov 1\n", "movb 6\n"}));
  EXPECT_EQ(sorted("\xe0x 1\nzzz 2\n"), (v{"zzz 2\n", "\xe0x 1\n"}));
  EXPECT_EQ(sorted("b 1\na 2\nb 3\na 4\nb 5\n"), (v{"a 2\n", "a 4\n", "b 1\n", "b 3\n", "b 5\n"}));
}

TEST(ElementList, CommentsStayWithTheirElement) {
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted("; one\nmov 1\n; two\n; two more\nadd 2\n; three\nmov 3\n; left over\n"),
            (v{"; two\n; two more\nadd 2\n", "; one\nmov 1\n", "; three\nmov 3\n"}));
}

TEST(ElementList, BlankLinesTakeThePreviousKey) {
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted("mov 1\nadd 2\n\n"), (v{"add 2\n", "\n", "mov 1\n"}));
  EXPECT_EQ(sorted("\nadd 2\n \t\n"), (v{"\n", "add 2\n", " \t\n"}));
  EXPECT_EQ(sorted("mov 1\n\nadd 0\nmov 3\n"), (v{"add 0\n", "mov 1\n", "\n", "mov 3\n"}));
}

// Keys that agree in their first bytes are told apart by the whole key.
TEST(ElementList, LongKeysCompareWhole) {
  std::string k(40, 'k');
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted(k + "b 1\n" + k + "a 2\n" + k + " 3\n" + k + "a 4\n"),
            (v{k + " 3\n", k + "a 2\n", k + "a 4\n", k + "b 1\n"}));
  EXPECT_EQ(sorted("abcdefgz\nabcdefga\nabcdefg\n"), (v{"abcdefg\n", "abcdefga\n", "abcdefgz\n"}));
  // A blank line after a long key sorts with it.
  EXPECT_EQ(sorted(k + "b 1\n\n" + k + "a 2\n"), (v{k + "a 2\n", k + "b 1\n", "\n"}));
}

TEST(ElementList, ZeroBytesBelongToKeys) {
  std::string a("ab\0c 1\n", 7), b("ab 2\n"), c("ab\0 3\n", 6);
  using v = std::vector<std::string>;
  EXPECT_EQ(sorted(a + b + c), (v{b, c, a}));
}

TEST(ElementList, KeyOfEachElement) {
  body b;
  std::string k(20, 'q');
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
      uint64_t pa = key_prefix(a), pb = key_prefix(b);
      if (pa != pb)
        EXPECT_EQ(pa < pb, a < b) << a << " / " << b;
      else if (!prefix_is_partial(pa))
        EXPECT_EQ(a, b);
      else
        EXPECT_TRUE(a.size() >= 8 && b.size() >= 8);
    }
}

// Enough elements for every path of the radix sort: many equal keys, keys
// that share long prefixes and skewed first bytes.
TEST(ElementList, LargeSortMatchesStableSort) {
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
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  lines.reserve(want.size());
  for (const auto& w : want) lines.push_back(w.second);
  EXPECT_EQ(sorted(text), lines);
}

// Keys that agree far beyond the prefix: runs that share 100 bytes and then
// differ, keys that are prefixes of others at any depth, equal long keys,
// and blank lines that inherit such keys, in runs large and small.
TEST(ElementList, KeysWithLongSharedPrefixes) {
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
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    lines.reserve(want.size());
    for (const auto& w : want) lines.push_back(w.second);
    EXPECT_EQ(sorted(text), lines) << count;
  }
}

// Keys of two letters, 8 to 24 bytes long, share prefixes of every length
// and end at every depth of the sort. The order must be that of a stable
// sort by key, and each element must come out with the prefix of its own
// key, which the trace reads.
TEST(ElementList, TwoLetterKeysKeepTheirPrefixes) {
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
