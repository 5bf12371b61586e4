#include "lsp/lsp_open_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string shown(const vardeln::check_result& c) {
  std::string s = std::to_string(c.elements) + " elements, last on " +
                  std::to_string(c.last_element_line) + ", start on " +
                  std::to_string(c.start_line) + ", " + std::to_string(c.file_lines) +
                  " lines, miscounted " + std::to_string(c.miscounted_line) + ", markers";
  for (size_t m : c.conflict_markers) s += " " + std::to_string(m);
  s += "\n";
  for (const vardeln::finding& f : c.findings)
    s += std::to_string(f.line) + ":" + std::to_string(f.column) + "+" + std::to_string(f.width) +
         " " + vardeln::facts_of(f.kind).code + " " + f.what + "\n";
  return s;
}

// A piece of a table a user may type: most keep the table's shape, some
// break it, a few are what a check alone must never pass over.
std::string random_piece(std::mt19937& rng) {
  static const char* const pieces[] = {"a",
                                       "m",
                                       "z",
                                       "~",
                                       " ",
                                       "\t",
                                       "; ",
                                       ";",
                                       "\r\n",
                                       "\r\n",
                                       "\r\n",
                                       "k2 x\r\n",
                                       "b",
                                       "A_",
                                       "0x",
                                       "@",
                                       "\n",
                                       "@END",
                                       "\r",
                                       "\x1a",
                                       "<<<<<<< ours\r\n",
                                       "\xc3\xa9",
                                       "=======\r\n",
                                       "@TABLE\r\n",
                                       "; table 9 lines\r\n",
                                       ">>>>>>> x"};
  constexpr size_t n = sizeof pieces / sizeof *pieces;
  // The pieces that keep a table's shape come most often.
  bool any = rng() % 5 == 0;
  return pieces[rng() % (any ? n : 12)];
}

std::string random_table(std::mt19937& rng, size_t lines) {
  std::string t = "; head\r\n@TABLE\r\n";
  for (size_t i = 0; i < lines; i++) {
    // Each call of rng in a statement of its own, so that every compiler
    // makes the same tables.
    switch (rng() % 6) {
      case 0:
        t += "; note " + std::to_string(i) + "\r\n";
        break;
      case 1:
        t += rng() % 4 == 0 ? "\r\n" : "  \r\n";
        break;  // a blank element line
      default:
        t += static_cast<char>('a' + rng() % 26);
        t += "k" + std::to_string(rng() % 9) + " 1\r\n";
    }
  }
  if (rng() % 3 != 0) t += "; table " + std::to_string(rng() % 40) + " lines\r\n";
  if (rng() % 4 != 0) t += "@END\r\n";
  if (rng() % 5 == 0) t += "tail\r\n";
  return t;
}

// Whatever the changes, a check kept up to date is the check made anew, and
// the lines are those counted anew; and most changes are checked alone.
TEST(LspOpenText, ACheckKeptAcrossChangesIsTheCheckMadeAnew) {
  std::mt19937 rng(5);
  size_t alone = 0, changes = 0;
  for (int trial = 0; trial < 1500; trial++) {
    vardeln::open_text t;
    // Half the texts are a client's whose LFs were made CR LFs.
    bool inserted = trial % 2 == 1;
    t.lines.crlf_inserted = inserted;
    // Some tables lie about the limit, where an element line more or less
    // moves the first one past it.
    vardeln::set_text(t, random_table(rng, trial % 30 == 0 ? 600 + rng() % 30 : 3 + rng() % 40));
    for (int change = 0; change < 30; change++) {
      vardeln::check_of(t);
      const std::string& bytes = t.bytes;
      // Most changes are typing in one line of the body, or deleting a
      // few bytes; some span lines.
      size_t line = rng() % t.lines.starts.size();
      size_t from = std::min(bytes.size(), t.lines.starts[line] + rng() % 6);
      size_t to = from;
      if (rng() % 3 == 0) {
        size_t most = rng() % 4 == 0 ? 40 : 4;
        to += rng() % most;
      }
      to = std::min(to, bytes.size());
      std::string with = rng() % 4 == 0 ? "" : random_piece(rng);
      vardeln::change_text(t, from, to, with);
      changes++;
      // The CRs that clients count otherwise, kept across changes, are
      // those counted anew.
      vardeln::document_lines anew = vardeln::lines_of_document(t.bytes, inserted);
      ASSERT_EQ(t.ambiguous_crs, vardeln::ambiguous_crs_in(anew, 0, t.bytes.size()))
          << "trial " << trial << ", change " << change;
      ASSERT_EQ(t.ambiguous_crs > 0, vardeln::ambiguous_cr(anew) != std::string::npos);
      if (!t.checked) continue;
      alone++;
      vardeln::check_result made = vardeln::check_table(t.bytes);
      ASSERT_EQ(shown(t.check), shown(made))
          << "trial " << trial << ", change " << change << ", text:\n"
          << t.bytes;
      ASSERT_EQ(t.lines.starts, anew.starts);
    }
  }
  // A test in which no change was checked alone would show nothing.
  EXPECT_GT(alone, changes / 10);
}

// Changes that leave what the check alone knows: the shape of the table,
// the element lines, a line's end, the key of a line behind the change.
TEST(LspOpenText, ChangesThatLeaveTheShapeAreCheckedAnew) {
  const std::string table = "@TABLE\r\n; c\r\nb 1\r\nc 1\r\n\r\nd 1\r\n; table 4 lines\r\n@END\r\n";
  struct {
    size_t from, to;
    const char* with;
    bool alone;
    const char* findings;
  } cases[] = {
      {13, 14, "e", true, "4:1+1 order key 'c' sorts before 'e', the key above it\n"},
      {13, 14, "c", true, ""},
      {18, 19, "a", true, "4:1+1 order key 'a' sorts before 'b', the key above it\n"},
      // A blank element line takes the key above; the one behind it is
      // compared with that key.
      {18, 19, "z", true, "6:1+1 order key 'd' sorts before 'z', the key above it\n"},
      // A comment made an element line: one more of them, which the count
      // line has not.
      {8, 9, "x", true,
       "3:1+1 order key 'b' sorts before 'x', the key above it\n"
       "7:1+0 form the count line says 4, the table has 5\n"},
      {8, 8, "\r\n", true, "8:1+0 form the count line says 4, the table has 5\n"},
      // A line end that is no CR LF.
      {16, 17, "", false, ""},
      // The start marker's line; the last element line, made a comment.
      {0, 1, "", false, ""},
      {25, 25, ";", false, ""},
      // The last element line typed into, and the lines behind it.
      {25, 26, "a", true, "6:1+1 order key 'a' sorts before 'c', the key above it\n"},
      {32, 33, "x", true,
       "7:1+0 dropped a comment line after the last element line would be dropped\n"
       "8:1+0 form no count line '; table 4 lines'\n"},
      {47, 53, "", true, "8:1+0 form no end marker line '@END'\n"},
      {53, 53, "; more\r\n", true,
       "9:1+0 dropped the lines after the end marker line would be dropped\n"},
      // A conflict marker typed as a line of the body, and taken out.
      {13, 13, "<<<<<<< ours\r\n", true, "3:1+0 conflict a merge conflict marker\n"},
      {18, 18, "=======\r\n", true, "4:1+0 conflict a merge conflict marker\n"},
      // Lines taken out and split, as many element lines left.
      {8, 13, "", true, ""},
      {15, 15, "\r\n;", true, ""},
      {15, 19, "1\r\n;\r\na", true, "5:1+1 order key 'a' sorts before 'b', the key above it\n"},
  };
  for (const auto& c : cases) {
    vardeln::open_text t;
    vardeln::set_text(t, table);
    vardeln::check_of(t);
    ASSERT_TRUE(t.shape_known);
    vardeln::change_text(t, c.from, c.to, c.with);
    EXPECT_EQ(t.checked, c.alone) << c.from << " " << c.with;
    vardeln::check_result made = vardeln::check_table(t.bytes);
    EXPECT_EQ(shown(vardeln::check_of(t)), shown(made)) << c.from << " " << c.with;
    if (c.alone) {
      std::string findings = shown(made);
      EXPECT_EQ(findings.substr(findings.find('\n') + 1), c.findings) << c.from << " " << c.with;
    }
  }
}

// The first element line past the most that a table may hold is found
// again as lines come and go before it.
TEST(LspOpenText, TheFirstElementLinePastTheLimitIsFoundAgain) {
  std::string table = "@TABLE\r\n";
  for (int i = 0; i < 512; i++) table += "k" + std::to_string(1000 + i) + "\r\n";
  table += "; table 512 lines\r\n@END\r\n";
  vardeln::open_text t;
  vardeln::set_text(t, table);
  EXPECT_TRUE(vardeln::check_of(t).findings.empty());
  auto limit_line = [&] {
    for (const vardeln::finding& f : t.check.findings)
      if (f.kind == vardeln::finding_kind::limit) return f.line;
    return size_t{0};
  };
  struct {
    size_t from, to;
    const char* with;
    size_t limit;
  } changes[] = {{8, 8, "k0\r\n", 514}, {8, 8, "; c\r\n", 515}, {8, 8, "k0\r\n", 515},
                 {8, 12, "", 515},      {8, 13, "", 514},       {8, 12, "", 0}};
  for (const auto& c : changes) {
    vardeln::change_text(t, c.from, c.to, c.with);
    EXPECT_TRUE(t.checked) << c.with;
    EXPECT_EQ(shown(t.check), shown(vardeln::check_table(t.bytes))) << c.with;
    EXPECT_EQ(limit_line(), c.limit) << c.with;
  }
}

// The first element line past the limit holds the limit's finding behind
// its order finding; a change above it that puts it in order takes the
// order finding away, and one that puts it out of order brings it back in
// front of the limit's.
TEST(LspOpenText, TheLineThatPassesTheLimitKeepsItsOrderFinding) {
  std::string table = "@TABLE\r\n";
  for (int i = 0; i < 511; i++) table += "k" + std::to_string(1000 + i) + "\r\n";
  size_t m = table.size();
  table += "m\r\nb\r\n; table 513 lines\r\n@END\r\n";
  vardeln::open_text t;
  vardeln::set_text(t, table);
  vardeln::check_of(t);
  for (const char* key : {"a", "m", "a"}) {
    vardeln::change_text(t, m, m + 1, key);
    EXPECT_TRUE(t.checked) << key;
    EXPECT_EQ(shown(t.check), shown(vardeln::check_table(t.bytes))) << key;
  }
}

}  // namespace
