#include "merge/table_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "table/sort_table.h"
#include "table/table_grammar.h"
#include "test_util.h"

using namespace vardeln;

namespace {

// A table of the given body lines, each given with "|" for its line end.
std::string table(const std::string& preamble, const std::string& body, int count) {
  return crlf(preamble + "@TABLE|" + body + "; table " + std::to_string(count) + " lines|@END|");
}

const std::string BASE_TABLE = table("; opcodes|", "add 1|mov 2|sub 3|", 3);

merge_style markers(size_t size) {
  merge_style style;
  style.marker_size = size;
  return style;
}

// A body of n element lines, keys k0000 up, each given with "|".
std::string numbered(size_t from, size_t n, const std::string& tail = " 1") {
  std::string body;
  for (size_t i = from; i < from + n; i++) {
    std::string key = std::to_string(i);
    body.append("k").append(4 - key.size(), '0').append(key).append(tail).append("|");
  }
  return body;
}

}  // namespace

// Ours and theirs, both from the same base, and the merge's exact result.
TEST(TableMerge, ByKey) {
  struct {
    const char* what;
    std::string base, ours, theirs, result;
    size_t conflicts;
  } cases[] = {
      {"additions next to each other", BASE_TABLE,
       table("; opcodes|", "add 1|and 4|mov 2|sub 3|", 4),
       table("; opcodes|", "add 1|cmp 5|mov 2|sub 3|", 4),
       table("; opcodes|", "add 1|and 4|cmp 5|mov 2|sub 3|", 5), 0},
      {"one key changed differently", BASE_TABLE, table("; opcodes|", "add 1|mov 20|sub 3|", 3),
       table("; opcodes|", "add 1|mov 21|sub 3|xor 9|", 4),
       table("; opcodes|", "add 1|<<<<<<< ours|mov 20|=======|mov 21|>>>>>>> theirs|sub 3|xor 9|",
             5),
       1},
      {"a deletion against an addition", BASE_TABLE, table("; opcodes|", "add 1|mov 2|", 2),
       table("; opcodes|", "add 1|and 4|mov 2|sub 3|", 4),
       table("; opcodes|", "add 1|and 4|mov 2|", 3), 0},
      {"one key's lines inserted at different places", table("", "mov 1|mov 2|", 2),
       table("", "mov 1|mov x|mov 2|", 3), table("", "mov 1|mov 2|mov y|", 3),
       table("", "mov 1|mov x|mov 2|mov y|", 4), 0},
      {"a comment changed on one side", BASE_TABLE,
       table("; opcodes|", "add 1|; the move|mov 2|sub 3|", 3),
       table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4),
       table("; opcodes|", "add 1|; the move|mov 2|sub 3|tst 7|", 4), 0},
      {"a preamble edit against a body edit", BASE_TABLE,
       table("; opcodes, v2|", "add 1|mov 2|sub 3|", 3),
       table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4),
       table("; opcodes, v2|", "add 1|mov 2|sub 3|tst 7|", 4), 0},
      {"the preamble changed differently", BASE_TABLE, table("; ours|", "add 1|mov 2|sub 3|", 3),
       table("; theirs|", "add 1|mov 2|sub 3|", 3),
       table("<<<<<<< ours|; ours|=======|; theirs|>>>>>>> theirs|", "add 1|mov 2|sub 3|", 3), 1},
      {"both sides alike", BASE_TABLE, table("; opcodes|", "add 1|mov 2|nop 0|", 3),
       table("; opcodes|", "add 1|mov 2|nop 0|", 3), table("; opcodes|", "add 1|mov 2|nop 0|", 3),
       0},
      {"unsorted versions", table("", "b 1|a 2|", 2), table("", "b 1|c 3|a 2|", 3),
       table("", "a 2|", 9), table("", "a 2|c 3|", 2), 0},
      // The blank line takes the key above it in the file, sub, and goes
      // with it.
      {"a blank element line", BASE_TABLE, table("; opcodes|", "add 1|sub 3||mov 2|", 4),
       table("; opcodes|", "add 1|mov 2|sub 3|xor 4|", 4),
       table("; opcodes|", "add 1|mov 2|sub 3||xor 4|", 5), 0},
      {"both added the table", "", table("; opcodes|", "add 1|mov 2|", 2),
       table("; opcodes|", "add 1|sub 3|", 2), table("; opcodes|", "add 1|mov 2|sub 3|", 3), 0},
      {"both added the table, with other preambles", "", table("; ours|", "add 1|", 1),
       table("; theirs|", "add 2|", 1),
       table("<<<<<<< ours|; ours|=======|; theirs|>>>>>>> theirs|",
             "<<<<<<< ours|add 1|=======|add 2|>>>>>>> theirs|", 2),
       2},
      // Both sides add the same line among a key's lines, at other places:
      // written twice it would pass every check, so the key is a conflict.
      {"one line added by both at other places", table("", "ld a|", 1),
       table("", "ld new|ld a|", 2), table("", "ld a|ld new|", 2),
       table("", "<<<<<<< ours|ld new|ld a|=======|ld a|ld new|>>>>>>> theirs|", 4), 1},
      // Ours moved r1 below r2 and theirs deleted it: it stays deleted, or
      // the merge says it cannot tell.
      {"a deletion against a reordering", table("", "ld r1|ld r2|", 2),
       table("", "ld r2|ld r1|", 2), table("", "ld r2|", 1),
       table("", "ld r2|<<<<<<< ours|ld r1|=======|>>>>>>> theirs|", 2), 1},
      {"a key reordered on one side, another key changed on the other",
       table("", "a 1|ld r1|ld r2|", 3), table("", "a 1|ld r2|ld r1|", 3),
       table("", "a 2|ld r1|ld r2|", 3), table("", "a 2|ld r2|ld r1|", 3), 0},
      {"512 element lines on a side", table("", numbered(0, 511), 511),
       table("", numbered(0, 512), 512), table("", "a 1|" + numbered(0, 511), 512),
       table("", "a 1|" + numbered(0, 512), 513), 0},
  };
  for (const auto& c : cases) {
    merge_result m = merge_tables({c.base, c.ours, c.theirs}, markers(7));
    EXPECT_EQ(m.text, c.result) << c.what;
    EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    EXPECT_EQ(m.by_lines, line_merge_reason::none) << c.what;
    if (c.conflicts == 0 && m.elements <= 512) {
      EXPECT_EQ(sort_bytes(m.text, 0).text, m.text) << c.what;
    }
  }
}

// An entry keeps who it is: where both sides changed or deleted one entry
// of the base, each otherwise, it is a conflict, whatever keys the change
// took it to; an element line that both added is there once or in a
// conflict, whatever comments are above each copy. What each side did
// apart, moves and sorts among them, stays clean.
TEST(TableMerge, EntriesKeepWhoTheyAre) {
  struct {
    const char* what;
    std::string base, ours, theirs, result;
    size_t conflicts;
    line_merge_reason reason;
  } cases[] = {
      {"both renamed one entry, to other keys", table("", "mvo r1, r2|", 1),
       table("", "mov r1, r2|", 1), table("", "move r1, r2|", 1),
       table("", "<<<<<<< ours|mov r1, r2|=======|move r1, r2|>>>>>>> theirs|", 1), 1,
       line_merge_reason::entry_conflict},
      {"a key changed against a deletion", table("", "A 1|z 2|", 2), table("", "b 1|z 2|", 2),
       table("", "z 2|", 1), table("", "<<<<<<< ours|b 1|=======|>>>>>>> theirs|z 2|", 1), 1,
       line_merge_reason::entry_conflict},
      {"a key changed against a change in the key", table("", "a 1|m 2|", 2),
       table("", "b 1|m 2|", 2), table("", "a 9|m 2|", 2),
       table("", "<<<<<<< ours|b 1|=======|a 9|>>>>>>> theirs|m 2|", 2), 1,
       line_merge_reason::entry_conflict},
      {"one line added by both, one copy under a comment", table("", "a 1|", 1),
       table("", "a x|a 1|", 2), table("", "a 1|; note|a x|", 2),
       table("", "<<<<<<< ours|a x|a 1|=======|a 1|; note|a x|>>>>>>> theirs|", 4), 1,
       line_merge_reason::none},
      {"both dropped one entry of a key, each added another", table("", "ld 1|ld 2|ld 3|", 3),
       table("", "ld 2|ld x|ld 3|", 3), table("", "ld 2|ld 3|ld y|", 3),
       table("", "ld 2|ld x|ld 3|ld y|", 4), 0, line_merge_reason::none},
      {"one side sorted, the other changed an entry", table("", "b 1|a 1|c 1|", 3),
       table("", "a 1|b 1|c 1|", 3), table("", "b 2|a 1|c 1|", 3), table("", "a 1|b 2|c 1|", 3), 0,
       line_merge_reason::none},
      {"one side sorted, the other renamed an entry", table("", "b 1|a 1|c 1|", 3),
       table("", "a 1|b 1|c 1|", 3), table("", "d 1|a 1|c 1|", 3), table("", "a 1|c 1|d 1|", 3), 0,
       line_merge_reason::none},
      {"each renamed another entry", table("", "a 1|b 2|c 3|", 3), table("", "x 1|b 2|c 3|", 3),
       table("", "a 1|b 2|y 3|", 3), table("", "b 2|x 1|y 3|", 3), 0, line_merge_reason::none},
      {"both renamed one entry alike", table("", "a 1|b 2|", 2), table("", "c 1|b 2|", 2),
       table("", "c 1|b 2|", 2), table("", "b 2|c 1|", 2), 0, line_merge_reason::none},
  };
  for (const auto& c : cases) {
    merge_result m = merge_tables({c.base, c.ours, c.theirs}, markers(7));
    EXPECT_EQ(m.text, c.result) << c.what;
    EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    EXPECT_EQ(m.by_lines, c.reason) << c.what;
  }
  merge_result m = merge_tables(
      {table("", "mvo r1, r2|", 1), table("", "mov r1, r2|", 1), table("", "move r1, r2|", 1)},
      markers(7));
  EXPECT_EQ(m.why, "ours and theirs both changed 'mvo r1, r2', each otherwise");
}

// A merge of more element lines than a table may hold is still a table:
// sorted, with its count line and end marker, never the limit line.
TEST(TableMerge, UnionOverTheLimit) {
  merge_result m = merge_tables({table("", numbered(0, 500), 500), table("", numbered(0, 510), 510),
                                 table("", numbered(0, 500) + numbered(600, 10), 510)},
                                markers(7));
  EXPECT_EQ(m.by_lines, line_merge_reason::none);
  EXPECT_EQ(m.conflicts, 0u);
  EXPECT_EQ(m.elements, 520u);
  EXPECT_EQ(m.text, table("", numbered(0, 510) + numbered(600, 10), 520));
}

TEST(TableMerge, Markers) {
  std::string versions[] = {table("", "a 1|", 1), table("", "a 8|", 1), table("", "a 9|", 1)};
  merge_result m = merge_tables({versions[0], versions[1], versions[2]}, markers(8));
  EXPECT_EQ(m.text, table("", "<<<<<<<< ours|a 8|========|a 9|>>>>>>>> theirs|", 2));
  EXPECT_EQ(m.marker_size, 8u);
  // Markers of a table are no shorter than a later run reads as markers,
  // whether it is merged by key or by lines; those of a file that is no
  // table are as long as git would write them. None is longer than the
  // most that is written.
  struct {
    std::string base, ours, theirs;
    size_t asked, written;
  } sizes[] = {
      {versions[0], versions[1], versions[2], 3, 7},
      {versions[0], versions[1], versions[2], 1, 7},
      {versions[0], versions[1], versions[2], MAX_MARKER_SIZE + 1, MAX_MARKER_SIZE},
      {"a\n", "b\n", "c\n", 3, 3},
      {"a\n", "b\n", "c\n", 1, 1},
      {"a\n", "b\n", "c\n", MAX_MARKER_SIZE, MAX_MARKER_SIZE},
      {"a\n", "b\n", "c\n", MAX_MARKER_SIZE + 1, MAX_MARKER_SIZE},
      {"a\n", "b\n", versions[2], 3, 7},
      {"a\n", versions[1], "c\n", 3, 7},
      {versions[0], "b\n", "c\n", 3, 7},
  };
  for (const auto& c : sizes) {
    m = merge_tables({c.base, c.ours, c.theirs}, markers(c.asked));
    EXPECT_EQ(m.marker_size, c.written) << c.ours << " " << c.asked;
    EXPECT_EQ(m.conflicts, 1u) << c.ours << " " << c.asked;
    EXPECT_NE(m.text.find("\n" + std::string(c.written, '=')), std::string::npos)
        << c.ours << " " << c.asked;
    EXPECT_EQ(m.text.find(std::string(c.written + 1, '=')), std::string::npos)
        << c.ours << " " << c.asked;
  }
  merge_style style;
  style.diff3 = true;
  style.ours = "HEAD";
  style.base = "merged common ancestors";
  style.theirs = "side";
  m = merge_tables({versions[0], versions[1], versions[2]}, style);
  EXPECT_EQ(m.text,
            "@TABLE\r\n<<<<<<< HEAD\r\na 8\r\n||||||| merged common ancestors\r\na 1\r\n=======\r\n"
            "a 9\r\n>>>>>>> side\r\n; table 3 lines\r\n@END\r\n");
  style.ours = style.base = style.theirs = "";
  m = merge_tables({versions[0], versions[1], versions[2]}, style);
  EXPECT_EQ(m.text,
            "@TABLE\r\n<<<<<<< \r\na 8\r\n||||||| \r\na 1\r\n=======\r\na 9\r\n>>>>>>> \r\n"
            "; table 3 lines\r\n@END\r\n");
}

// Where a version is no table, holds what sorting would drop, conflict
// markers or more element lines than a table may hold, the files are merged
// line by line as they are, and nothing is lost.
TEST(TableMerge, ByLines) {
  struct {
    const char* what;
    std::string base, ours, theirs, result;
    size_t conflicts;
    line_merge_reason reason;
    std::string why;  // which version sent it there, and for what
  } cases[] = {
      {"a trailer", BASE_TABLE, BASE_TABLE + "trailer\r\n",
       table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4),
       table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4) + "trailer\r\n", 0,
       line_merge_reason::unsortable, "ours holds what sorting would drop"},
      // Both sides change the count line: a conflict there, as diff3 would.
      {"a trailer, and the count line changed on both sides", BASE_TABLE,
       table("; opcodes|", "add 1|and 0|mov 2|sub 3|", 4) + "x\r\n",
       table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4),
       // The count line that both sides wrote alike is taken out of the
       // conflict, as git does.
       crlf("; opcodes|@TABLE|add 1|and 0|mov 2|sub 3|<<<<<<< ours|=======|tst 7|>>>>>>> theirs|"
            "; table 4 lines|@END|x|"),
       1, line_merge_reason::unsortable, "ours holds what sorting would drop"},
      {"no table", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nc\nd\n", "a\nB\nc\nd\n", 0,
       line_merge_reason::no_table, "the base is no table"},
      {"no table, a conflict on a last line without a newline", "a\nb", "a\nB", "a\nC",
       "a\n<<<<<<< ours\nB\n=======\nC\n>>>>>>> theirs\n", 1, line_merge_reason::no_table,
       "the base is no table"},
      // Sorting would scatter the markers that a version still holds.
      {"markers in a version", BASE_TABLE,
       table("; opcodes|", "add 1|<<<<<<< ours|mov 2|=======|mov 3|>>>>>>> theirs|sub 3|", 3),
       table("; opcodes|", "add 1|mov 2|sub 3|", 3) + "",
       table("; opcodes|", "add 1|<<<<<<< ours|mov 2|=======|mov 3|>>>>>>> theirs|sub 3|", 3), 0,
       line_merge_reason::unsortable, "ours holds conflict markers"},
      // The markers end in CR LF only where the lines before the conflict on
      // both sides and the base's first line do, as git decides it.
      {"a CR LF side and an LF side", "a\nb\n", "a\r\nB\r\n", "a\nC\n",
       "<<<<<<< ours\na\r\nB\r\n=======\na\nC\n>>>>>>> theirs\n", 1, line_merge_reason::no_table,
       "the base is no table"},
      {"CR LF on both sides and in the base", "x\r\na\r\n", "x\r\nB\r\n", "x\r\nC",
       "x\r\n<<<<<<< ours\r\nB\r\n=======\r\nC\r\n>>>>>>> theirs\r\n", 1,
       line_merge_reason::no_table, "the base is no table"},
      {"CR LF sides, an LF base", "x\na\n", "x\r\nB\r\n", "x\r\nC\r\n",
       "x\r\n<<<<<<< ours\nB\r\n=======\nC\r\n>>>>>>> theirs\n", 1, line_merge_reason::no_table,
       "the base is no table"},
      {"CR LF sides, an empty base", "", "x\r\nB\r\n", "x\r\nC\r\n",
       "x\r\n<<<<<<< ours\nB\r\n=======\nC\r\n>>>>>>> theirs\n", 1, line_merge_reason::no_table,
       "ours is no table"},
      // Two conflicts that only lines without a letter or digit part are one;
      // lines of digits part them.
      {"conflicts parted by digits", "a\n1\n2\n3\n4\nb\n", "A\n1\n2\n3\n4\nB\n",
       "a'\n1\n2\n3\n4\nb'\n",
       "<<<<<<< ours\nA\n=======\na'\n>>>>>>> theirs\n1\n2\n3\n4\n<<<<<<< "
       "ours\nB\n=======\nb'\n>>>>>>> theirs\n",
       2, line_merge_reason::no_table, "the base is no table"},
      {"513 element lines", table("", numbered(0, 512), 512), table("", numbered(0, 513), 513),
       table("", numbered(0, 100) + "k0100 2|" + numbered(101, 411), 512),
       table("", numbered(0, 100) + "k0100 2|" + numbered(101, 412), 513), 0,
       line_merge_reason::unsortable, "ours has 513 element lines, more than 512"},
  };
  for (const auto& c : cases) {
    merge_result m = merge_tables({c.base, c.ours, c.theirs}, markers(7));
    EXPECT_EQ(m.by_lines, c.reason) << c.what;
    EXPECT_EQ(m.why, c.why) << c.what;
    EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    EXPECT_EQ(m.text, c.result) << c.what;
  }
}

// One side changes every line of a long table, the other adds a line: the
// merge keeps every change of both, however many lines there are.
// A clean merge by lines whose sides each added lines that the other did
// not see: its count line is mended where both sides counted right, told
// where one side did, and left as both left it where neither did.
TEST(TableMerge, CountLineOfALineMerge) {
  struct {
    const char* what;
    std::string base, ours, theirs, result, miscount;
  } cases[] = {
      {"a base over the limit, both cut to the same 500", table("", numbered(0, 600), 600),
       table("", "a0 1|" + numbered(0, 500), 501),
       table("", numbered(0, 250) + "k0250x 1|" + numbered(250, 250), 501),
       table("", "a0 1|" + numbered(0, 250) + "k0250x 1|" + numbered(250, 250), 502), ""},
      {"a trailer in all three", table("", "a 1|c 3|e 5|", 3) + "rest\r\n",
       table("", "a 1|b 2|c 3|e 5|", 4) + "rest\r\n", table("", "a 1|c 3|d 4|e 5|", 4) + "rest\r\n",
       table("", "a 1|b 2|c 3|d 4|e 5|", 5) + "rest\r\n", ""},
      {"LF lines", "@TABLE\nx 1\ny 2\n; table 2 lines\n@END\nrest\n",
       "@TABLE\nw 0\nx 1\ny 2\n; table 3 lines\n@END\nrest\n",
       "@TABLE\nx 1\nx5 3\ny 2\n; table 3 lines\n@END\nrest\n",
       "@TABLE\nw 0\nx 1\nx5 3\ny 2\n; table 4 lines\n@END\nrest\n", ""},
      {"ours counted wrong", table("", "a 1|c 3|e 5|", 3) + "rest\r\n",
       table("", "a 1|b 2|c 3|e 5|", 3) + "rest\r\n", table("", "a 1|c 3|d 4|e 5|", 4) + "rest\r\n",
       table("", "a 1|b 2|c 3|d 4|e 5|", 4) + "rest\r\n", "the count line says 4, the table has 5"},
      {"theirs counted wrong", table("", "a 1|c 3|e 5|", 3) + "rest\r\n",
       table("", "a 1|b 2|c 3|e 5|", 4) + "rest\r\n", table("", "a 1|c 3|d 4|e 5|", 3) + "rest\r\n",
       "", "the count line says 4, the table has 5"},
      {"neither counted right", table("", "a 1|c 3|e 5|", 9) + "rest\r\n",
       table("", "a 1|b 2|c 3|e 5|", 9) + "rest\r\n", table("", "a 1|c 3|e 5|f 6|", 9) + "rest\r\n",
       table("", "a 1|b 2|c 3|e 5|f 6|", 9) + "rest\r\n", ""},
  };
  for (const auto& c : cases) {
    merge_result m = merge_tables({c.base, c.ours, c.theirs}, markers(7));
    EXPECT_EQ(m.conflicts, 0u) << c.what;
    EXPECT_NE(m.by_lines, line_merge_reason::none) << c.what;
    if (!c.result.empty()) {
      EXPECT_EQ(m.text, c.result) << c.what;
    }
    EXPECT_EQ(m.miscount, c.miscount) << c.what;
  }
}

// git takes a file for binary where a NUL stands among its first 8,000
// bytes, and only there.
TEST(TableMerge, BinaryAsGitTellsIt) {
  std::string text(9000, 'a');
  for (size_t at : {0, 800, 4000, 7999, 8000, 8001, 8999}) {
    std::string t = text;
    t[at] = '\0';
    EXPECT_EQ(merge_tables({text, text, t}, markers(7)).binary, at < 8000) << at;
    EXPECT_EQ(merge_tables({t, text, text}, markers(7)).binary, at < 8000) << at;
  }
  std::string table = BASE_TABLE;
  table.insert(table.size() - 2, std::string("\0", 1));
  merge_result m = merge_tables({BASE_TABLE, BASE_TABLE + "x\r\n", table}, markers(7));
  EXPECT_TRUE(m.binary);
  EXPECT_EQ(m.text, BASE_TABLE + "x\r\n");
}

// Versions of one line each, as git merges them: the markers end as the
// lines do.
TEST(TableMerge, OneLineVersions) {
  merge_result m = merge_tables({"a\r\n", "b\r\n", "c\r\n"}, markers(7));
  EXPECT_EQ(m.text, "<<<<<<< ours\r\nb\r\n=======\r\nc\r\n>>>>>>> theirs\r\n");
  m = merge_tables({"a\n", "b\n", "c\n"}, markers(7));
  EXPECT_EQ(m.text, "<<<<<<< ours\nb\n=======\nc\n>>>>>>> theirs\n");
}

// The base is let go only where nothing reads it again: before a clean
// merge by lines is checked, and not where a conflict may be merged again.
// The merge is as it is with the base held throughout.
TEST(TableMerge, TheBaseIsLetGoBeforeACleanMergeIsChecked) {
  struct {
    std::string base, ours, theirs;
    int calls;
  } cases[] = {
      {"a\nb\nc\n", "A\nb\nc\n", "a\nb\nC\n", 1},
      {"a\nb\nc\n", "A\nb\nc\n", "B\nb\nc\n", 0},
      {BASE_TABLE, BASE_TABLE, BASE_TABLE, 0},
  };
  for (const auto& c : cases) {
    std::string base = c.base;
    int calls = 0;
    merge_result held = merge_tables({c.base, c.ours, c.theirs}, markers(7));
    merge_result m = merge_tables({base, c.ours, c.theirs}, markers(7), [&] {
      calls++;
      base.assign(base.size(), '?');
    });
    EXPECT_EQ(calls, c.calls) << c.ours;
    EXPECT_EQ(m.text, held.text) << c.ours;
    EXPECT_EQ(m.elements, held.elements) << c.ours;
  }
}

TEST(TableMerge, EveryLineChangedOnOneSide) {
  std::string base = "@TABLE\r\n", ours = "@TABLE\r\n";
  for (int i = 1; i <= 3000; i++) {
    base += "k" + std::to_string(i) + " 1\r\n";
    ours += "k" + std::to_string(i) + " 1 o\r\n";
  }
  base += "; table 3000 lines\r\n@END\r\n";
  ours += "; table 3000 lines\r\n@END\r\n";
  merge_result m = merge_tables({base, ours, "; new\r\n" + base}, markers(7));
  EXPECT_EQ(m.by_lines, line_merge_reason::unsortable);
  EXPECT_EQ(m.conflicts, 0u);
  EXPECT_EQ(m.text, "; new\r\n" + ours);
  // Ours sorted, theirs with a line added: the sides conflict where they
  // overlap, and both are in the markers.
  std::string sorted = sort_bytes(base, 0).text;
  std::string theirs = base;
  theirs.insert(theirs.find("; table"), "zz new\r\n");
  m = merge_tables({base, sorted, theirs}, markers(7));
  EXPECT_EQ(m.by_lines, line_merge_reason::unsortable);
  EXPECT_GE(m.conflicts, 1u);
  EXPECT_NE(m.text.find("zz new\r\n"), std::string::npos);
  EXPECT_NE(m.text.find("=======\r\n"), std::string::npos);
}
