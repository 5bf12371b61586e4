/*
 * Checks the three-way merge of a base, ours and theirs, byte for byte. Where sorting would drop
 * nothing from the versions, elements are merged by key and the count line is written anew;
 * otherwise by_lines is set and the files are merged as plain text. The helper table() builds both
 * the versions and the expected results.
 */
#include "table_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "sort_table.h"

using namespace vardeln;

namespace {

// A table of the given body lines, each given with "|" for its line end.
std::string table(const std::string& preamble, const std::string& body, int count) {
  // The count is written as given, not worked out from the body, so a case can hold a wrong one.
  // table("", "a 1|", 1) gives "@TABLE", "a 1", "; table 1 lines" and "@END", each with CR LF. A
  // body can't hold a literal "|".
  std::string t = preamble + "@TABLE|" + body + "; table " + std::to_string(count) + " lines|@END|";
  std::string crlf;
  for (char c : t) crlf += c == '|' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// Its three keys are in sorted order, so the cases differ from it only by their own edits.
const std::string BASE_TABLE = table("; opcodes|", "add 1|mov 2|sub 3|", 3);

}  // namespace

// Ours and theirs, both from the same base, and the merge's exact result.
TEST(TableMerge, ByKey) {
  // The result's count is of the merged elements: with mov changed to 20 and 21, both sides' lines
  // count and the three marker lines don't, which makes 5. In the last case theirs drops b 1 and
  // claims 9 lines while ours adds c 3; the result is sorted and says 2. A change made alike on
  // both sides goes in once, without a conflict.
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
  };
  for (const auto& c : cases) {
    // The second argument is the length of the conflict markers, here the seven characters that
    // the results above spell out.
    table_merge m = merge_tables({c.base, c.ours, c.theirs}, 7);
    EXPECT_EQ(m.text, c.result) << c.what;
    EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    EXPECT_FALSE(m.by_lines) << c.what;
    // A merge without conflicts must already be in sorted form, so sorting it again changes
    // nothing. Results with conflicts hold marker lines and are left out.
    if (c.conflicts == 0) {
      EXPECT_EQ(sort_bytes(m.text, 0).text, m.text) << c.what;
    }
  }
}

TEST(TableMerge, MarkerSize) {
  table_merge m =
      merge_tables({table("", "a 1|", 1), table("", "a 2|", 1), table("", "a 3|", 1)}, 3);
  // Both sides changed a 1, so both lines stay, between markers of three characters, and the count
  // is 2.
  EXPECT_EQ(m.text, table("", "<<< ours|a 2|===|a 3|>>> theirs|", 2));
}

// Where a version holds what sorting would drop, the files are merged line
// by line as they are, and nothing is lost.
TEST(TableMerge, ByLinesWhereSortingWouldDrop) {
  // Text behind @END is what sorting would drop, and one version with it is enough to turn the
  // merge to lines.
  std::string ours = BASE_TABLE + "trailer\r\n";
  std::string theirs = table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4);
  table_merge m = merge_tables({BASE_TABLE, ours, theirs}, 7);
  EXPECT_TRUE(m.by_lines);
  EXPECT_EQ(m.conflicts, 0u);
  // The edits touch different places: theirs brings tst 7 and the count of 4, ours the trailer
  // behind @END.
  EXPECT_EQ(m.text, table("; opcodes|", "add 1|mov 2|sub 3|tst 7|", 4) + "trailer\r\n");
  // Both sides change the count line: a conflict there, as diff3 would.
  m = merge_tables({BASE_TABLE, table("; opcodes|", "add 1|mov 2|sub 3|", 3) + "x\r\n", theirs}, 7);
  // Ours still has the base's count of 3, so only theirs changes that line and there is no
  // conflict.
  EXPECT_TRUE(m.by_lines);
  EXPECT_EQ(m.conflicts, 0u);
  // Now both sides replace "; table 3 lines". Both write 4, but theirs also puts tst 7 in front of
  // it, so the changed regions differ and conflict. The line and 0 lies apart, with mov 2 and sub
  // 3 unchanged in between, and adds no second conflict.
  m = merge_tables(
      {BASE_TABLE, table("; opcodes|", "add 1|and 0|mov 2|sub 3|", 4) + "x\r\n", theirs}, 7);
  EXPECT_EQ(m.conflicts, 1u);
  // The line behind @END must outlive the conflict too.
  EXPECT_NE(m.text.find("x\r\n"), std::string::npos);
}
