// The line merge against git merge-file, its peer, on files of thousands to
// hundreds of thousands of lines with edits all over both sides: where git
// merges cleanly, the same bytes; where it marks conflicts, the same
// conflicts, marked alike. git runs the merge driver and commits what it
// writes when it says 0, so a merge that puts base lines back in place of
// a side's edits must never pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "merge/table_merge.h"
#include "random_versions.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace vardeln;
using namespace vardeln_test;
namespace fs = std::filesystem;

namespace {

// git merge-file's merge of the versions, and its status: the conflicts it
// marked, or -1 where it could not run.
int git_merge(const fs::path& dir, const versions& v, const char* style, std::string* merged) {
  write_file(dir / "base", v.base);
  write_file(dir / "ours", v.ours);
  write_file(dir / "theirs", v.theirs);
  std::string cmd = "cd '" + dir.string() + "' && git merge-file -p " + style +
                    " -L ours -L base -L theirs ours base theirs >merged 2>err";
  int status = std::system(cmd.c_str());
#ifndef _WIN32
  if (status == -1 || !WIFEXITED(status)) return -1;
  status = WEXITSTATUS(status);
#endif
  if (status > 127) return -1;
  *merged = read_file(dir / "merged");
  return status;
}

// Whether this git's merge-file has --zdiff3 (git 2.35 and later).
bool has_zdiff3() {
  static const bool has =
      std::system("git merge-file --zdiff3 -p /dev/null /dev/null /dev/null >/dev/null 2>&1") == 0;
  return has;
}

class LineMergePeer : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "git merge-file is run through a POSIX shell";
#else
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
    dir = fs::temp_directory_path() /
          ("vardeln-line-merge-peer-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
#endif
  }
  void TearDown() override {
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir);
  }

  // Merges trials pairs of random versions of n lines, both ways, and
  // compares each with git's; returns how many merged cleanly, of how many.
  struct tally {
    int clean = 0, trials = 0;
  };
  enum class shape { plain, mixed_ends, empty_base, repeats };
  tally compare(unsigned seed, size_t n, double rate, int trials, shape how = shape::plain) {
    std::mt19937 rng(seed_of(seed));
    return compare(trials, [&] { return make(rng, n, rate, how); });
  }
  unsigned seed_of(unsigned seed) {
    if (const char* more = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(more);
    return seed;
  }
  static versions make(std::mt19937& rng, size_t n, double rate, shape how) {
    versions v = random_versions(rng, n, rate, how == shape::mixed_ends || how == shape::empty_base,
                                 how == shape::repeats);
    // Both added the file: ours and theirs, each its own changes of one.
    if (how == shape::empty_base) v.base.clear();
    return v;
  }
  template <typename Make>
  tally compare(int trials, Make make_versions) {
    // VARDELN_PEER_TRIALS tries more versions than CI's.
    if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) trials *= std::atoi(more);
    tally clean;
    clean.trials = trials;
    for (int t = 0; t < trials; t++) {
      versions v = make_versions();
      for (const char* option : {"--diff3", "", "--zdiff3"}) {
        std::string git;
        bool diff3 = *option != '\0', zealous = std::string(option) == "--zdiff3";
        if (zealous && !has_zdiff3()) continue;
        int conflicts = git_merge(dir, v, option, &git);
        EXPECT_GE(conflicts, 0) << read_file(dir / "err");
        if (conflicts < 0) return clean;
        merge_style style;
        style.diff3 = diff3;
        style.zealous = zealous;
        merge_result ours = merge_lines({v.base, v.ours, v.theirs}, style);
        std::string what = "trial " + std::to_string(t) + ", " + (diff3 ? option : "merge") +
                           "; the versions are in " + dir.string();
        // git counts conflicts up to 127 in its status.
        EXPECT_EQ(std::min<size_t>(ours.conflicts, 127), static_cast<size_t>(conflicts)) << what;
        EXPECT_TRUE(ours.text == git) << what << ": " << first_difference(ours.text, git);
        if (HasFailure()) return clean;
        if (diff3 && !zealous) clean.clean += conflicts == 0;
      }
    }
    return clean;
  }

  fs::path dir;
};

}  // namespace

// Some of the merges are clean and some are not; git's bytes must hold for
// every seed.

TEST_F(LineMergePeer, ThreeThousandLines) {
  tally t = compare(1, 3000, 0.004, 60);
  if (!ci_seed()) return;
  EXPECT_GT(t.clean, t.trials / 10);
  EXPECT_LT(t.clean, t.trials * 9 / 10);
}

TEST_F(LineMergePeer, TwentyThousandLines) {
  tally t = compare(2, 20000, 0.0015, 16);
  if (!ci_seed()) return;
  EXPECT_GT(t.clean, 0);
  EXPECT_LT(t.clean, t.trials);
}

// Thousands of edits on each side, so that nearly every merge conflicts
// somewhere: the conflicts are marked as git marks them. Several seeds, so
// that the diff's long runs and its split points fall in other places.
TEST_F(LineMergePeer, TwoHundredThousandLines) {
  for (unsigned seed : {3, 13, 23}) compare(seed, 200000, 0.01, 1);
}

// Past the old diff's search limit: one side changes every line.
TEST_F(LineMergePeer, OneSideChangesEveryLine) { compare(5, 4000, 0.9, 4); }

// Many edits close together: most merges conflict, and what is clean must
// still be git's.
TEST_F(LineMergePeer, DenseEdits) { compare(4, 3000, 0.05, 30); }

// Lines that end in LF or CR LF at random, and some with a CR alone: each
// conflict's markers end as git decides for that conflict.
TEST_F(LineMergePeer, MixedLineEnds) { compare(6, 300, 0.03, 200, shape::mixed_ends); }

// Most lines repeat: changes next to the other side's can slide along
// runs of equal lines, and must slide as git slides them.
TEST_F(LineMergePeer, RepeatedLines) { compare(8, 400, 0.03, 150, shape::repeats); }

// A line that the other side holds exactly as often as the diff's limit of
// frequent lines (its rough square root of the line count, 32 for 256 to
// 1,023 lines), in runs beside unique lines that both sides edit: such a
// line is frequent, and may be left out of the search, as git does.
TEST_F(LineMergePeer, AtTheFrequentLineLimit) {
  std::mt19937 rng(seed_of(9));
  compare(150, [&] {
    std::vector<std::string> base;
    base.reserve(600);
    for (int i = 0; i < 600; i++) base.push_back("k" + std::to_string(i) + "\n");
    // 32 lines "x", in runs of 1 to 3.
    for (int placed = 0; placed < 32;) {
      int run = std::min<int>(1 + static_cast<int>(rng() % 3), 32 - placed);
      size_t at = rng() % (base.size() - 10);
      for (int k = 0; k < run; k++) base[at + static_cast<size_t>(k)] = "x\n";
      // A run may land on another; count what is there.
      placed = static_cast<int>(std::count(base.begin(), base.end(), "x\n"));
    }
    while (std::count(base.begin(), base.end(), "x\n") > 32)
      *std::find(base.begin(), base.end(), "x\n") = "k-extra\n";
    versions v;
    size_t fresh = 0;
    for (const std::string& line : base) v.base += line;
    // Each side changes unique lines only, so that it too holds 32.
    for (std::string* side : {&v.ours, &v.theirs})
      for (const std::string& line : base) {
        bool unique = line != "x\n";
        // Most unique lines replaced, so that the runs of "x" stand among
        // lines that the other version lacks.
        switch (unique ? rng() % 12 : 11) {
          case 0:
          case 1:
          case 2:
          case 3:
          case 4:
          case 5:  // replaced
            *side += "new" + std::to_string(fresh++) + "\n";
            break;
          case 6:  // dropped
            break;
          case 7:  // added after
            *side += line + "new" + std::to_string(fresh++) + "\n";
            break;
          default:
            *side += line;
        }
      }
    return v;
  });
}

// Both sides added the file: git writes LF markers for an empty base.
TEST_F(LineMergePeer, EmptyBases) { compare(7, 200, 0.03, 100, shape::empty_base); }

// The same change made two ways over lines that repeat: both sides add or
// drop a line among equal ones, at places a diff may see otherwise. Each is
// merged as git merges it.
TEST_F(LineMergePeer, TheSameChangeTwoWaysOverFrequentLines) {
  const std::vector<versions> fixed = {
      {"a\n}\n}\nb\n", "a\n}\n}\n}\nb\n", "a\n}\n}\n}\nb\n"},
      {"a\n}\n}\nb\n", "a\n}\nb\n", "a\n}\nb\n"},
      {"a\n}\n}\nb\n", "a\n}\n}\n}\nb\n", "a\n}\nb\n"},
      {"x\n\n\nx\n\n\nx\n", "x\n\nx\n\n\nx\n", "x\n\n\nx\n\nx\n"},
      {"x\n\n\nx\n\n\nx\n", "x\n\n\n\nx\n\n\nx\n", "x\n\n\nx\n\n\n\nx\n"},
      {"{\n}\n{\n}\n", "{\n}\n{\n}\n{\n}\n", "{\n}\n{\n}\n{\n}\n"},
      {"{\n}\n{\n}\n", "{\n{\n}\n}\n", "{\n}\n{\n}\n{\n}\n"},
      {"a\nb\na\nb\n", "b\na\nb\n", "a\nb\na\n"},
  };
  size_t next = 0;
  compare(static_cast<int>(fixed.size()), [&] { return fixed[next++ % fixed.size()]; });
}

// A diff past its cost limit, where the search stops and takes the best
// of the paths it has, with two of them tied: ours and theirs each rewrite
// every other line of a long file of few distinct lines.
TEST_F(LineMergePeer, PastTheCostLimitWithATie) {
  std::mt19937 rng(seed_of(11));
  compare(3, [&] {
    versions v;
    for (int i = 0; i < 20000; i++) {
      std::string line = std::string(1, static_cast<char>('a' + rng() % 3)) + "\n";
      v.base += line;
      v.ours += i % 2 == 0 ? std::string(1, static_cast<char>('a' + rng() % 3)) + "\n" : line;
      v.theirs += i % 3 == 0 ? std::string(1, static_cast<char>('a' + rng() % 3)) + "\n" : line;
    }
    return v;
  });
}
