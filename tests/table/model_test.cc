// The program against its model: tables made by generators of every shape
// that matters, sorted at the levels given, must come out byte for byte as
// the model writes them, with its status.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Arbitrary bytes: CRs, Ctrl-Z, zero bytes, markers made by chance and lines
// of any length.
std::string random_bytes(std::mt19937& rng) {
  static const char alphabet[] = "ab;@TABLEND \t\r\n\n\n\x1a\xe0";
  std::string input = rng() % 2 ? "@TABLE\n" : "";
  size_t n = rng() % 400;
  for (size_t i = 0; i < n; i++)
    input +=
        rng() % 8 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)];
  return input;
}

struct generator {
  const char* what;
  unsigned seed;
  int rounds;
  std::vector<int> levels;
  std::function<std::string(std::mt19937&)> make;
};

const generator generators[] = {
    {"random tables, the trace an insertion walk",
     7,
     300,
     {0, 1, 2},
     [](std::mt19937& rng) { return random_table(rng, rng() % 60); }},
    {"arbitrary bytes", 23, 300, {0, 1, 2}, random_bytes},
    {"a large table, keys of each length and shape",
     5,
     1,
     {0},
     [](std::mt19937& rng) { return random_table(rng, 60000); }},
    {"a large traced table", 6, 1, {1}, [](std::mt19937& rng) { return random_table(rng, 12000); }},
    {"distinct keys enough to fill several levels of the set of ranks",
     11,
     1,
     {1},
     [](std::mt19937& rng) {
       std::string table = "@TABLE\n";
       for (int i = 0; i < 5000; i++) table += "k" + std::to_string(rng() % 300000) + "\n";
       return table;
     }},
    {"keys that agree beyond their prefixes, ranked as distinct keys",
     13,
     1,
     {1},
     [](std::mt19937& rng) {
       std::string table = "@TABLE\n";
       for (int i = 0; i < 3000; i++)
         table += std::string(rng() % 2 ? 100 : 9, 'k') + std::to_string(rng() % 400) + "\n";
       return table;
     }},
};

class Model : public ::testing::TestWithParam<size_t> {};

}  // namespace

// Each generator is a test of its own, with a time limit of its own.
TEST_P(Model, TablesComeOutAsTheModelWritesThem) {
  const generator& g = generators[GetParam()];
  std::mt19937 rng(g.seed);
  for (int round = 0; round < g.rounds; round++) {
    std::string table = g.make(rng);
    for (int level : g.levels) {
      reference::result want = reference::sort(table, level);
      reference::result got = run_sorter(table, level);
      ASSERT_EQ(got.out, want.out) << g.what << ", round " << round << ", level " << level;
      ASSERT_EQ(got.status, want.status) << g.what << ", round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generators, Model,
                         ::testing::Range(size_t{0}, sizeof generators / sizeof generators[0]));
