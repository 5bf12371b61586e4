// The merge by key against a model of what a clean merge must hold, at
// thousands of random three-way merges rich in equal keys: each side's
// entries moved, added, deleted and changed among a few keys. Where the
// merge says it is clean, the result has no markers, passes --check, and
// holds every entry as often as the model says: as the side that changed
// how often the entry is held has it, or both where they agree; where both
// changed it differently, it may not be clean at all. Where it conflicts,
// nothing that both sides kept is lost, and nothing comes from nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check/table_check.h"
#include "merge/table_merge.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// What a side did with each entry of the base, as it was drawn: kept it
// (where it was or moved), deleted it, or changed it into another entry.
const std::string KEPT, DELETED = "\x01";

// Where an entry of a side came from: the base's index, or -1 for one the
// side wrote.
struct edit_log {
  std::vector<long> origin;
  std::vector<std::string> fate;  // of each base entry
  // Whether entries were moved, and how many edits were made: where a
  // changed entry is moved, or later edits stand around it, no diff can
  // tell what it was, so what became of it is asked only of one edit.
  bool moved = false;
  int edits = 0;
};

// A side's edits of the base: entries moved among their key's, added next
// to equal keys or anywhere, deleted, changed (now and then only in their
// key, a rename), and now and then the whole sorted by key.
entries edited(std::mt19937& rng, entries body, int* fresh, edit_log* log, bool moves = true) {
  log->origin.clear();
  for (size_t i = 0; i < body.size(); i++) log->origin.push_back(static_cast<long>(i));
  log->fate.assign(body.size(), KEPT);
  std::vector<long>& origin = log->origin;
  const entries original = body;
  // A changed entry keeps its origin, so that what becomes of it later is
  // what became of the base's entry; changed back, it is kept.
  auto gone = [&](size_t at, const std::string& fate) {
    if (origin[at] < 0) return;
    size_t i = static_cast<size_t>(origin[at]);
    log->fate[i] = fate == original[i] ? KEPT : fate;
  };
  const char* keys[] = {"ld", "ld", "ld", "mov", "add"};
  auto new_entry = [&] {
    std::string e = rng() % 4 == 0 ? "; note " + std::to_string((*fresh)++) + "\r\n" : "";
    // Now and then an entry that the other side may add too.
    std::string value =
        rng() % 3 == 0 ? std::to_string(rng() % 3) : "n" + std::to_string((*fresh)++);
    return e + keys[rng() % 5] + " " + value + "\r\n";
  };
  log->edits = static_cast<int>(rng() % 4);
  for (int edits = log->edits; edits > 0; edits--) {
    size_t n = body.size();
    switch (moves ? rng() % 7 : rng() % 2 == 0 ? rng() % 2 : 3 + rng() % 2) {
      case 0: {  // added
        size_t at = n == 0 ? 0 : rng() % (n + 1);
        body.insert(body.begin() + static_cast<long>(at), new_entry());
        origin.insert(origin.begin() + static_cast<long>(at), -1);
        break;
      }
      case 1:  // deleted
        if (n > 0) {
          size_t at = rng() % n;
          gone(at, DELETED);
          body.erase(body.begin() + static_cast<long>(at));
          origin.erase(origin.begin() + static_cast<long>(at));
        }
        break;
      case 2:  // two entries swapped: among equal keys, a move within a key
        if (n > 1) {
          size_t i = rng() % n, j = rng() % n;
          std::swap(body[i], body[j]);
          std::swap(origin[i], origin[j]);
          log->moved = log->moved || i != j;
        }
        break;
      case 3:  // changed
        if (n > 0) {
          size_t at = rng() % n;
          std::string e = new_entry();
          gone(at, e);
          body[at] = e;
        }
        break;
      case 4:  // renamed: the same value under another key
        if (n > 0) {
          size_t at = rng() % n;
          const char* keys[] = {"ld", "mov", "add", "mvo"};
          std::string e = keys[rng() % 4] + body[at].substr(body[at].rfind(' '));
          gone(at, e);
          body[at] = e;
        }
        break;
      case 5:  // sorted by key, as vardeln would
        if (rng() % 3 == 0) {
          std::vector<size_t> order(n);
          for (size_t i = 0; i < n; i++) order[i] = i;
          auto key = [&](size_t i) {
            const std::string& e = body[i];
            size_t line = e.rfind('\n', e.size() - 3);
            line = line == std::string::npos ? 0 : line + 1;
            return e.substr(line, e.find(' ', line) - line);
          };
          std::stable_sort(order.begin(), order.end(),
                           [&](size_t a, size_t b) { return key(a) < key(b); });
          entries sorted;
          std::vector<long> from;
          for (size_t i : order) {
            sorted.push_back(body[i]);
            from.push_back(origin[i]);
          }
          log->moved = log->moved || body != sorted;
          body = sorted;
          origin = from;
        }
        break;
      default:  // a copy of an entry, as a line pasted twice
        if (n > 0) {
          size_t at = rng() % n;
          body.insert(body.begin() + static_cast<long>(at), body[rng() % n]);
          origin.insert(origin.begin() + static_cast<long>(at), -1);
        }
        break;
    }
  }
  return body;
}

// The element line of an entry, without its comments.
std::string element_of(const std::string& e) {
  size_t line = e.rfind('\n', e.size() - 3);
  return line == std::string::npos ? e : e.substr(line + 1);
}

std::map<std::string, size_t> element_counts(const std::map<std::string, size_t>& c) {
  std::map<std::string, size_t> lines;
  for (const auto& [e, n] : c) lines[element_of(e)] += n;
  return lines;
}

}  // namespace

TEST(TableMergeModel, CleanMergesHoldWhatTheModelSays) {
  unsigned seed = 1;
  if (const char* s = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(s);
  std::mt19937 rng(seed);
  int trials = 20000, clean = 0, unprovable = 0, across = 0;
  if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) trials *= std::atoi(more);
  for (int t = 0; t < trials; t++) {
    int fresh = 0;
    entries base;
    for (int n = static_cast<int>(rng() % 6); n > 0; n--) {
      const char* keys[] = {"ld", "ld", "mov", "add"};
      base.push_back(std::string(keys[rng() % 4]) + " " + std::to_string(rng() % 3) + "\r\n");
    }
    edit_log ours_log, theirs_log;
    entries ours = edited(rng, base, &fresh, &ours_log),
            theirs = edited(rng, base, &fresh, &theirs_log);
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
      auto b = counts(base), o = counts(ours), th = counts(theirs);
      // An entry that both sides changed, each otherwise, beyond its key
      // is merged by lines and never clean; both sides lost a copy of it.
      if (m.by_lines == line_merge_reason::entry_conflict) {
        across += !diff3;
        bool lost = false;
        for (const auto& [e, n] : b) lost = lost || (count_of(o, e) < n && count_of(th, e) < n);
        EXPECT_TRUE(lost) << "merged by lines, though no entry was changed by both" << what;
        if (HasFailure()) return;
        continue;
      }
      ASSERT_EQ(m.by_lines, line_merge_reason::none) << what;
      read_back r = read_merged(m.text);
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
        // An element line is held as often as the model says, whatever
        // comments each copy has above it.
        auto lb = element_counts(b), lo = element_counts(o), lt = element_counts(th),
             lm = element_counts(r.held);
        for (const auto& [line, n] : lm) {
          size_t in_b = count_of(lb, line), in_o = count_of(lo, line), in_t = count_of(lt, line);
          EXPECT_TRUE(in_o == in_b || in_t == in_b || in_o == in_t)
              << "clean, though both changed how often a line is held: " << line << what;
          EXPECT_EQ(n, in_o == in_b ? in_t : in_o) << line << what;
        }
        // No base entry that both sides changed or deleted, each otherwise,
        // and that neither holds any more, is merged clean.
        // A change into an entry that the side holds no more copies of than
        // the base is, to any diff, a deletion.
        auto seen = [&](const std::string& fate, const std::map<std::string, size_t>& side) {
          return fate == KEPT || fate == DELETED || count_of(side, fate) > count_of(b, fate)
                     ? fate
                     : DELETED;
        };
        // It is asked only where a diff can tell what each did: a change
        // into an entry that the base and the other side lack, a deletion
        // on a side that added nothing.
        auto adds = [&](const std::map<std::string, size_t>& side) {
          for (const auto& [e, n] : side)
            if (n > count_of(b, e)) return true;
          return false;
        };
        auto told = [&](const std::string& fate, const std::map<std::string, size_t>& side,
                        const std::map<std::string, size_t>& other) {
          return fate == DELETED ? !adds(side)
                                 : count_of(b, fate) == 0 && count_of(other, fate) == 0;
        };
        bool one_edit =
            ours_log.edits == 1 && theirs_log.edits == 1 && !ours_log.moved && !theirs_log.moved;
        for (size_t i = 0; i < base.size() && one_edit; i++) {
          std::string fo = seen(ours_log.fate[i], o), ft = seen(theirs_log.fate[i], th);
          if (fo == KEPT || ft == KEPT || fo == ft || !told(fo, o, th) || !told(ft, th, o))
            continue;
          EXPECT_FALSE(count_of(o, base[i]) == 0 && count_of(th, base[i]) == 0)
              << "clean, though both changed " << base[i] << what;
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
  std::printf(
      "%d of %d merges clean; %d entries that both sides changed differently; %d merged by lines "
      "for an entry changed beyond its key\n",
      clean, trials, unprovable, across);
  // Both kinds of merge are drawn, and the cases that cannot be proved.
  EXPECT_GT(clean, trials / 4);
  EXPECT_LT(clean, trials * 9 / 10);
  EXPECT_GT(unprovable, 0);
  EXPECT_GT(across, 0);
}

// The peer of the rule that an entry keeps who it is: on random merges in
// which neither side moves an entry, where git merge-file conflicts and
// both sides changed or deleted one entry of the base, each otherwise, the
// merge by key is never clean.
TEST(TableMergeModel, NeverCleanWhereGitConflictsOverAnEntryBothChanged) {
#ifdef _WIN32
  GTEST_SKIP() << "git merge-file is run through a POSIX shell";
#else
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
  std::string dir = ::testing::TempDir() + "vardeln-entry-peer-" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  unsigned seed = 7;
  if (const char* s = std::getenv("VARDELN_PEER_SEED")) seed += 1000 * std::atoi(s);
  std::mt19937 rng(seed);
  int trials = 600, asked = 0;
  if (const char* more = std::getenv("VARDELN_PEER_TRIALS")) trials *= std::atoi(more);
  for (int t = 0; t < trials; t++) {
    int fresh = 0;
    entries base;
    for (int n = 1 + static_cast<int>(rng() % 5); n > 0; n--) {
      const char* keys[] = {"ld", "mov", "add", "sub"};
      base.push_back(std::string(keys[rng() % 4]) + " b" + std::to_string(fresh++) + "\r\n");
    }
    edit_log ol, tl;
    entries ours = edited(rng, base, &fresh, &ol, false),
            theirs = edited(rng, base, &fresh, &tl, false);
    bool both = false;
    for (size_t i = 0; i < base.size(); i++)
      both = both || (ol.fate[i] != KEPT && tl.fate[i] != KEPT && ol.fate[i] != tl.fate[i]);
    std::string versions[] = {table_of(base), table_of(ours), table_of(theirs)};
    const char* names[] = {"base", "ours", "theirs"};
    for (int v = 0; v < 3; v++) {
      FILE* f = std::fopen((dir + "/" + names[v]).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(versions[v].data(), 1, versions[v].size(), f);
      std::fclose(f);
    }
    int status = std::system(
        ("cd '" + dir + "' && git merge-file -p ours base theirs >merged 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    int git_conflicts = WEXITSTATUS(status);
    ASSERT_LT(git_conflicts, 127);
    if (git_conflicts == 0 || !both) continue;
    asked++;
    merge_result m = merge_tables({versions[0], versions[1], versions[2]}, merge_style());
    EXPECT_TRUE(m.conflicts > 0 || m.by_lines == line_merge_reason::entry_conflict)
        << "trial " << t << ": clean where git conflicts\nbase:\n"
        << versions[0] << "ours:\n"
        << versions[1] << "theirs:\n"
        << versions[2] << "merged:\n"
        << m.text;
    if (HasFailure()) return;
  }
  std::printf("%d of %d merges asked: git conflicts, and both changed an entry otherwise\n", asked,
              trials);
  EXPECT_GT(asked, trials / 10);
  std::system(("rm -rf '" + dir + "'").c_str());
#endif
}
