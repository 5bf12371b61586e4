#include "lsp/lsp_open_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_util.h"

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

// The line of the first element line past the limit; 0 where there is none.
size_t limit_line(const vardeln::check_result& c) {
  for (const vardeln::finding& f : c.findings)
    if (f.kind == vardeln::finding_kind::limit) return f.line;
  return 0;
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
      const std::string bytes = t.lines.text.str();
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
      // The bytes are held with their gap at a line's start.
      std::string now = t.lines.text.str();
      ASSERT_EQ(now, std::string(bytes).replace(from, to - from, with));
      size_t gap = t.lines.text.front.size();
      ASSERT_TRUE(gap == now.size() || t.lines.starts[t.lines.starts.line_of(gap)] == gap)
          << "trial " << trial << ", change " << change << ": the gap at " << gap;
      // The CRs that clients count otherwise, kept across changes, are
      // those counted anew.
      vardeln::document_lines anew = vardeln::lines_of_document(now, inserted);
      ASSERT_EQ(t.ambiguous_crs, vardeln::ambiguous_crs_in(anew, 0, now.size()))
          << "trial " << trial << ", change " << change;
      ASSERT_EQ(t.ambiguous_crs > 0, vardeln::ambiguous_cr(anew) != std::string::npos);
      if (!t.checked) continue;
      alone++;
      vardeln::check_result made = vardeln::check_table(now);
      ASSERT_EQ(shown(t.check), shown(made))
          << "trial " << trial << ", change " << change << ", text:\n"
          << now;
      ASSERT_EQ(starts_of(t.lines.starts), starts_of(anew.starts));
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
    vardeln::check_result made = vardeln::check_table(t.lines.text.str());
    EXPECT_EQ(shown(vardeln::check_of(t)), shown(made)) << c.from << " " << c.with;
    if (c.alone) {
      std::string findings = shown(made);
      EXPECT_EQ(findings.substr(findings.find('\n') + 1), c.findings) << c.from << " " << c.with;
    }
  }
}

// The first element line past the most that a table may hold is found
// again as a keystroke makes or takes element lines anywhere, from the
// nearest line whose place among the element lines is known: its own old
// line, moved; or the last element line.
TEST(LspOpenText, TheFirstElementLinePastTheLimitIsFoundAgain) {
  struct change {
    const char* what;
    size_t line, from, to;  // the line from 1, its bytes from..to
    const char* with;
    size_t limit;
  };
  // 512 element lines; 520, element i (from 1) on line 2i + 1, a comment
  // in front of each.
  std::string full = "@TABLE\r\n", past = "@TABLE\r\n";
  for (int i = 0; i < 512; i++) full += "k" + std::to_string(1000 + i) + "\r\n";
  full += "; table 512 lines\r\n@END\r\n";
  for (int i = 0; i < 520; i++) past += "; c\r\nk" + std::to_string(1000 + i) + " 1\r\n";
  past += "; table 520 lines\r\n@END\r\n";
  struct {
    std::string table;
    size_t limit;
    std::vector<change> changes;
  } cases[] = {
      {full,
       0,
       {{"one more", 2, 0, 0, "k0\r\n", 514},
        {"a comment in front", 2, 0, 0, "; c\r\n", 515},
        {"two more", 2, 0, 0, "k0\r\n", 515},
        {"one taken out", 2, 0, 4, "", 515},
        {"the comment taken out", 2, 0, 5, "", 514},
        {"as many as the table may hold", 2, 0, 4, "", 0}}},
      {past,
       1027,
       {{"typed into an element line in front", 201, 2, 2, "x", 1027},
        {"an element line in front split", 201, 2, 2, "\r\n", 1026},
        {"and joined again", 201, 2, 4, "", 1027},
        {"a comment line put in front", 1, 8, 8, "; d\r\n", 1028},
        {"a line behind split", 1040, 3, 3, "\r\n", 1028},
        {"typed into the line past the limit", 1028, 1, 1, "y", 1028},
        {"that line split", 1028, 2, 2, "\r\n", 1028},
        {"an element line in front taken out, with its comment", 3, 0, 14, "", 1027}}},
  };
  for (const auto& table : cases) {
    vardeln::open_text t;
    vardeln::set_text(t, table.table);
    ASSERT_EQ(limit_line(vardeln::check_of(t)), table.limit);
    for (const change& c : table.changes) {
      size_t at = t.lines.starts[c.line - 1];
      vardeln::change_text(t, at + c.from, at + c.to, c.with);
      EXPECT_TRUE(t.checked) << c.what;
      EXPECT_EQ(shown(t.check), shown(vardeln::check_table(t.lines.text.str()))) << c.what;
      EXPECT_EQ(limit_line(t.check), c.limit) << c.what;
    }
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
    EXPECT_EQ(shown(t.check), shown(vardeln::check_table(t.lines.text.str()))) << key;
  }
}

}  // namespace
