/*
 * Checks the rules that classify one line by its bytes: start and end markers of a table, git's
 * conflict markers, comments, and the first word, which serves as the key. Each function looks at
 * a single line with or without its line end and keeps no state, so the tests are lists of lines
 * with the answers wanted.
 */
#include "table/table_grammar.h"

#include <gtest/gtest.h>

#include <string>

using namespace vardeln;

TEST(TableGrammar, Markers) {
  // A marker must begin at the line's first byte, in either case, and whatever follows it is
  // ignored: "@ENDS" ends a table. The last three lines each have one byte that is a single bit
  // away from a marker's, which a careless case fold would let through.
  struct {
    const char* line;
    bool start, end;
  } cases[] = {
      {"@TABLE\n", true, false},        {"@table\n", true, false}, {"@Table-x\n", true, false},
      {"@TAB\n", false, false},         {"@TABL\n", false, false}, {" @TABLE\n", false, false},
      {"@END\n", false, true},          {"@end\n", false, true},   {"@ENDS\n", false, true},
      {"@End of table\n", false, true}, {" @END\n", false, false}, {"@EN\n", false, false},
      {"\xc0TABLE\n", false, false},    {"`END\n", false, false},  {"@\x05ND\n", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_start_marker(c.line), c.start) << c.line;
    EXPECT_EQ(is_end_marker(c.line), c.end) << c.line;
  }
  // '@' and '`' differ by 0x20 like a letter's cases, but only letters fold.
  EXPECT_FALSE(is_end_marker("`end\n"));
}

// git's markers: 7 or more of one character, with a label after a blank,
// or alone; '=' only alone. Any line end, or none.
TEST(TableGrammar, ConflictMarkers) {
  // Only a space starts a label, not a tab, and only one CR belongs to the line end, so
  // "=======\r\r\n" is no marker.
  struct {
    const char* line;
    bool marker;
  } cases[] = {
      {"<<<<<<< ours\n", true}, {"<<<<<<< ours\r\n", true}, {"<<<<<<<\n", true},
      {"<<<<<<<", true},        {"<<<<<<<<< HEAD\n", true}, {"||||||| base\n", true},
      {">>>>>>> theirs", true}, {"=======\n", true},        {"=========\r\n", true},
      {"<<<<<< ours\n", false}, {"<<<<<<<x\n", false},      {"======= x\n", false},
      {"======\n", false},      {" <<<<<<< ours\n", false}, {"<<<<<<<\t\n", false},
      {">>>>>>>>>>\n", true},   {"=======\r\r\n", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_conflict_marker(c.line), c.marker) << c.line;
}

// The semicolon must be the first byte; an indented one does not make a comment.
TEST(TableGrammar, CommentLines) {
  EXPECT_TRUE(is_comment("; x\n"));
  EXPECT_TRUE(is_comment(";"));
  EXPECT_FALSE(is_comment(" ; x\n"));
  EXPECT_FALSE(is_comment("\n"));
  EXPECT_FALSE(is_comment(""));
}

TEST(TableGrammar, FirstWord) {
  // The word runs from the first byte that is not white space to the next that is. In the second
  // line \f is a form feed, so the word is "ldx". Zero bytes and bytes from 0x80 up belong to
  // words, though the latter are negative as signed chars and would then compare below a blank.
  struct {
    std::string line, word;
  } cases[] = {
      {"mov 1\n", "mov"},
      {"\t \v\fldx\t4\n", "ldx"},
      {"\n", ""},
      {" \t \n", ""},
      {"", ""},
      {"word", "word"},
      {std::string("ab\0c 1\n", 7), std::string("ab\0c", 4)},
      {"\xe0\xff\x80 x\n", "\xe0\xff\x80"},
      {"@END\n", "@END"},
      {std::string(100, 'k') + " 1\n", std::string(100, 'k')},
  };
  for (const auto& c : cases) EXPECT_EQ(first_word(c.line), c.word) << c.line;
}
