// The merge by key against a model of what a clean merge must hold, at
// thousands of random three-way merges rich in equal keys: each side's
// entries moved, added, deleted and changed among a few keys. Where the
// merge says it is clean, the result has no markers, passes --check, and
// holds every entry as often as the model says: as the side that changed
// how often the entry is held has it, or both where they agree; where both
// changed it differently, it may not be clean at all. Where it conflicts,
// nothing that both sides kept is lost, and nothing comes from nowhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check/table_check.h"
#include "merge/table_merge.h"

using namespace vardeln;

namespace {

using entries = std::vector<std::string>;  // each an element line with its comments, CR LF

// A version's table, its entries in the order given.
std::string table_of(const entries& body) {
  std::string t = "; opcodes\r\n@TABLE\r\n";
  size_t n = 0;
  for (const std::string& e : body) {
    t += e;
    n++;
  }
  return t + "; table " + std::to_string(n) + " lines\r\n@END\r\n";
}

// The entries of a merged table, read apart from the merge's own reading:
// the lines between the start marker and the count line, a comment line
// going with the element line after it; the markers and what they hold are
// left to the caller.
struct read_back {
  std::map<std::string, size_t> held;  // outside the markers
  std::set<std::string> lines;         // every line of the body, markers and all
  bool markers = false;
};

read_back read_merged(const std::string& text) {
  read_back r;
  size_t from = text.find("@TABLE\r\n") + 8, to = text.rfind("; table ");
  std::string pending;
  bool inside = false;
  for (size_t at = from; at < to;) {
    size_t nl = text.find("\r\n", at) + 2;
    std::string line = text.substr(at, nl - at);
    at = nl;
    r.lines.insert(line);
    if (line.compare(0, 7, "<<<<<<<") == 0 || line.compare(0, 7, "|||||||") == 0 ||
        line.compare(0, 7, "=======") == 0 || line.compare(0, 7, ">>>>>>>") == 0) {
      r.markers = true;
      inside = line[0] != '>';
      pending.clear();
      continue;
    }
    if (inside) continue;
    pending += line;
    if (line[0] != ';') {
      r.held[pending]++;
      pending.clear();
    }
  }
  return r;
}

std::map<std::string, size_t> counts(const entries& e) {
  std::map<std::string, size_t> c;
  for (const std::string& s : e) c[s]++;
  return c;
}

size_t count_of(const std::map<std::string, size_t>& c, const std::string& e) {
  auto it = c.find(e);
  return it == c.end() ? 0 : it->second;
}

// A side's edits of the base: entries moved among their key's, added next
// to equal keys or anywhere, deleted, changed.
entries edited(std::mt19937& rng, entries body, int* fresh) {
  const char* keys[] = {"ld", "ld", "ld", "mov", "add"};
  auto new_entry = [&] {
    std::string e = rng() % 4 == 0 ? "; note " + std::to_string((*fresh)++) + "\r\n" : "";
    // Now and then an entry that the other side may add too.
    std::string value =
        rng() % 3 == 0 ? std::to_string(rng() % 3) : "n" + std::to_string((*fresh)++);
    return e + keys[rng() % 5] + " " + value + "\r\n";
  };
  for (int edits = static_cast<int>(rng() % 4); edits > 0; edits--) {
    size_t n = body.size();
    switch (rng() % 5) {
      case 0:  // added
        body.insert(body.begin() + static_cast<long>(n == 0 ? 0 : rng() % (n + 1)), new_entry());
        break;
      case 1:  // deleted
        if (n > 0) body.erase(body.begin() + static_cast<long>(rng() % n));
        break;
      case 2:  // two entries swapped: among equal keys, a move within a key
        if (n > 1) {
          size_t i = rng() % n, j = rng() % n;
          std::swap(body[i], body[j]);
        }
        break;
      case 3:  // changed
        if (n > 0) body[rng() % n] = new_entry();
        break;
      default:  // a copy of an entry, as a line pasted twice
        if (n > 0) body.insert(body.begin() + static_cast<long>(rng() % n), body[rng() % n]);
        break;
    }
  }
  return body;
}

}  // namespace

TEST(TableMergeModel, CleanMergesHoldWhatTheModelSays) {
  unsigned seed = 1;
  if (const char* s = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(s);
  std::mt19937 rng(seed);
  int trials = 20000, clean = 0, unprovable = 0;
  if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) trials *= std::atoi(more);
  for (int t = 0; t < trials; t++) {
    int fresh = 0;
    entries base;
    for (int n = static_cast<int>(rng() % 6); n > 0; n--) {
      const char* keys[] = {"ld", "ld", "mov", "add"};
      base.push_back(std::string(keys[rng() % 4]) + " " + std::to_string(rng() % 3) + "\r\n");
    }
    entries ours = edited(rng, base, &fresh), theirs = edited(rng, base, &fresh);
    std::string versions[] = {table_of(base), table_of(ours), table_of(theirs)};
    for (int kind = 0; kind < 3; kind++) {
      merge_style style;
      style.diff3 = kind > 0;
      style.zealous = kind == 2;
      bool diff3 = style.diff3;
      merge_result m = merge_tables({versions[0], versions[1], versions[2]}, style);
      std::string what = "trial " + std::to_string(t) +
                         (kind == 1   ? ", diff3"
                          : kind == 2 ? ", zdiff3"
                                      : "") +
                         "\nbase:\n" + versions[0] + "ours:\n" + versions[1] + "theirs:\n" +
                         versions[2] + "merged:\n" + m.text;
      ASSERT_EQ(m.by_lines, line_merge_reason::none) << what;
      read_back r = read_merged(m.text);
      auto b = counts(base), o = counts(ours), th = counts(theirs);
      std::set<std::string> all;
      for (const auto* c : {&b, &o, &th})
        for (const auto& [e, n] : *c) all.insert(e);
      if (m.conflicts == 0) {
        clean += !diff3;
        EXPECT_FALSE(r.markers) << what;
        check_result check = check_table(m.text);
        EXPECT_TRUE(check.findings.empty()) << what;
        for (const auto& [e, n] : r.held)
          EXPECT_TRUE(all.count(e)) << "from nowhere: " << e << what;
        for (const std::string& e : all) {
          size_t in_b = count_of(b, e), in_o = count_of(o, e), in_t = count_of(th, e);
          bool provable = in_o == in_b || in_t == in_b || in_o == in_t;
          EXPECT_TRUE(provable) << "clean, though both changed how often it is held: " << e << what;
          size_t want = in_o == in_b ? in_t : in_o;
          EXPECT_EQ(count_of(r.held, e), want) << e << what;
        }
      } else {
        EXPECT_TRUE(r.markers) << what;
        for (const std::string& e : all) {
          size_t in_b = count_of(b, e), in_o = count_of(o, e), in_t = count_of(th, e);
          unprovable += !diff3 && in_o != in_b && in_t != in_b && in_o != in_t;
          // What both kept is there, outside the markers or inside them.
          if (std::min({in_b, in_o, in_t}) > 0) {
            std::string element =
                e.substr(e.rfind(';') == std::string::npos ? 0 : e.find("\r\n") + 2);
            EXPECT_TRUE(count_of(r.held, e) > 0 || r.lines.count(element) > 0)
                << "lost: " << e << what;
          }
        }
        std::set<std::string> known;
        for (const std::string& e : all)
          for (size_t at = 0; at < e.size();) {
            size_t nl = e.find("\r\n", at) + 2;
            known.insert(e.substr(at, nl - at));
            at = nl;
          }
        for (const std::string& line : r.lines) {
          bool marker = line.compare(0, 7, "<<<<<<<") == 0 || line.compare(0, 7, "|||||||") == 0 ||
                        line.compare(0, 7, "=======") == 0 || line.compare(0, 7, ">>>>>>>") == 0;
          if (!marker) {
            EXPECT_TRUE(known.count(line)) << "from nowhere: " << line << what;
          }
        }
      }
      if (HasFailure()) return;
    }
  }
  std::printf("%d of %d merges clean; %d entries that both sides changed differently\n", clean,
              trials, unprovable);
  // Both kinds of merge are drawn, and the cases that cannot be proved.
  EXPECT_GT(clean, trials / 4);
  EXPECT_LT(clean, trials * 9 / 10);
  EXPECT_GT(unprovable, 0);
}
