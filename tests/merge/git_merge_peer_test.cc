// The line merge with the histogram diff against git's own merge, its peer
// through git merge-tree --write-tree: many files merged at once, each its
// own random versions, and each merged file's bytes and whether it
// conflicts compared with ours. A user who merges a table through the
// driver and once without it must see the same conflicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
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

// What git's merge made of one file: its bytes, and whether it conflicts.
struct git_result {
  std::string merged;
  bool conflict = false;
};

class GitMergePeer : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "git is run through a POSIX shell";
#else
    if (std::system("git merge-tree -h 2>&1 | grep -q -e --write-tree") != 0)
      GTEST_SKIP() << "this git has no merge-tree --write-tree";
    dir = fs::temp_directory_path() /
          ("vardeln-git-merge-peer-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(git("init -q && git config user.name t && git config user.email t@t && "
                  "git config core.autocrlf false && git config merge.renames false"),
              0);
#endif
  }
  void TearDown() override {
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir);
  }

  // Runs git in the repository, its output to out; its status.
  int git(const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && git " + args + " >out 2>err";
    int status = std::system(cmd.c_str());
#ifndef _WIN32
    if (status == -1 || !WIFEXITED(status)) return -1;
    status = WEXITSTATUS(status);
#endif
    return status;
  }

  // Commits the files of one version, on top of the commit named parent.
  void commit(const std::vector<versions>& vs, std::string versions::*side, const char* tag,
              const char* parent) {
    if (parent != nullptr) {
      ASSERT_EQ(git(std::string("checkout -q --detach ") + parent), 0);
    }
    for (size_t f = 0; f < vs.size(); f++) write_file(dir / ("f" + std::to_string(f)), vs[f].*side);
    ASSERT_EQ(git(std::string("add -A && git commit -q --allow-empty -m ") + tag +
                  " && git tag -f " + tag),
              0)
        << read_file(dir / "err");
  }

  // git's merge of each file's ours and theirs, in the style given.
  std::vector<git_result> git_merges(const std::vector<versions>& vs, const char* style,
                                     std::string* base_label) {
    commit(vs, &versions::base, "base", nullptr);
    commit(vs, &versions::ours, "ours", "base");
    commit(vs, &versions::theirs, "theirs", "base");
    EXPECT_EQ(git("rev-parse --short base"), 0);
    *base_label = read_file(dir / "out");
    if (!base_label->empty()) base_label->pop_back();
    int status = git(std::string("-c merge.conflictStyle=") + style +
                     " merge-tree --write-tree --name-only ours theirs");
    EXPECT_LE(status, 1) << read_file(dir / "err");
    std::istringstream out(read_file(dir / "out"));
    std::string tree, name;
    std::getline(out, tree);
    std::vector<git_result> results(vs.size());
    while (std::getline(out, name) && !name.empty())
      results[std::stoul(name.substr(1))].conflict = true;
    for (size_t f = 0; f < vs.size(); f++) {
      EXPECT_EQ(git("cat-file blob " + tree + ":f" + std::to_string(f)), 0);
      results[f].merged = read_file(dir / "out");
    }
    return results;
  }

  // Merges each file with the histogram diff, in each style, and compares
  // it with git's; returns how many merged cleanly.
  int compare(const std::vector<versions>& vs) {
    int clean = 0;
    for (const char* style : {"merge", "diff3", "zdiff3"}) {
      std::string base_label;
      std::vector<git_result> git = git_merges(vs, style, &base_label);
      if (HasFailure()) return clean;
      merge_style how;
      how.algorithm = diff_algorithm::histogram;
      how.joining = conflict_joining::short_runs;
      how.diff3 = std::string(style) != "merge";
      how.zealous = std::string(style) == "zdiff3";
      how.base = base_label;
      for (size_t f = 0; f < vs.size(); f++) {
        merge_result ours = merge_lines({vs[f].base, vs[f].ours, vs[f].theirs}, how);
        std::string what = std::string(style) + ", file f" + std::to_string(f) + " in " +
                           dir.string() + " (tags base, ours, theirs)";
        EXPECT_EQ(ours.conflicts > 0, git[f].conflict) << what;
        EXPECT_TRUE(ours.text == git[f].merged)
            << what << ": " << first_difference(ours.text, git[f].merged);
        if (HasFailure()) return clean;
        clean += std::string(style) == "merge" && !git[f].conflict;
      }
    }
    return clean;
  }

  // Files of n lines, each side changed at about rate; VARDELN_PEER_TRIALS
  // makes more of them, VARDELN_PEER_SEED others.
  std::vector<versions> files(unsigned seed, int count, size_t n, double rate, bool mixed = false,
                              bool repeats = false) {
    if (const char* more = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(more);
    if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) count *= std::atoi(more);
    std::mt19937 rng(seed);
    std::vector<versions> vs;
    vs.reserve(static_cast<size_t>(count));
    for (int f = 0; f < count; f++) vs.push_back(random_versions(rng, n, rate, mixed, repeats));
    return vs;
  }

  fs::path dir;
};

}  // namespace

// Some merges clean and some not, for CI's seed; git's bytes for any seed.

TEST_F(GitMergePeer, ThreeThousandLines) {
  std::vector<versions> vs = files(21, 40, 3000, 0.004);
  int clean = compare(vs);
  if (!ci_seed()) return;
  EXPECT_GT(clean, 4);
  EXPECT_LT(clean, 36);
}

// Edits close together, so that conflicts are narrowed by the histogram
// diff of their sides.
TEST_F(GitMergePeer, DenseEdits) { compare(files(22, 30, 3000, 0.05)); }

// Most lines one of a few that repeat more often than the histogram's
// chain may be long, so that stretches go to Myers' search.
TEST_F(GitMergePeer, RepeatedLines) { compare(files(23, 80, 400, 0.03, false, true)); }

TEST_F(GitMergePeer, MixedLineEnds) { compare(files(24, 80, 300, 0.03, true)); }

TEST_F(GitMergePeer, LongFiles) {
  compare(files(25, 4, 50000, 0.002));
  compare(files(26, 1, 200000, 0.01));
}

// Lines held about as often as the chain may be long: 60 to 70 of each
// of a few, among unique lines, so that some stretches keep runs of them
// and others go to Myers' search. In some files there are no unique lines,
// and whether the rarest is held 64 times or 65 decides.
TEST_F(GitMergePeer, AtTheChainLimit) {
  std::mt19937 rng(27);
  std::vector<versions> vs;
  for (int f = 0; f < 60; f++) {
    std::vector<std::string> base;
    base.reserve(400);
    for (int i = 0; i < 400; i++) base.push_back("k" + std::to_string(i) + "\n");
    if (f % 3 == 0) {
      // Three lines in a shuffle, the rarest held 63 to 66 times.
      base.clear();
      int rarest = 63 + f % 4;
      for (int k = 0; k < 3 * rarest + 3; k++)
        base.push_back(k % 3 == 0 ? "}\n" : k % 3 == 1 ? "\n" : "x\n");
      base.erase(base.begin());
      std::shuffle(base.begin(), base.end(), rng);
    } else {
      for (const char* line : {"}\n", "\n", "x\n"})
        for (int k = 60 + static_cast<int>(rng() % 11); k > 0; k--)
          base[rng() % base.size()] = line;
    }
    versions v;
    size_t fresh = 0;
    for (const std::string& line : base) v.base += line;
    for (std::string* side : {&v.ours, &v.theirs})
      for (const std::string& line : base) switch (rng() % 16) {
          case 0:
            *side += "new" + std::to_string(fresh++) + "\n";
            break;
          case 1:
            break;
          case 2:
            *side += line + base[rng() % base.size()];
            break;
          default:
            *side += line;
        }
    vs.push_back(v);
  }
  compare(vs);
}
