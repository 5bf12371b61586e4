#include "check/table_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "table/sort_table.h"
#include "test_util.h"

using namespace vardeln;

namespace {

std::string all_findings(const check_result& c) {
  std::string s;
  for (const finding& f : c.findings) s += std::to_string(f.line) + ": " + f.what + "\n";
  return s;
}

}  // namespace

// A table is in its sorted form exactly when the check finds nothing, so
// that --check and a rewrite never disagree.
TEST(TableCheck, FindsSomethingExactlyWhenNotSorted) {
  std::mt19937 rng(29);
  for (int round = 0; round < 300; round++) {
    std::string input = random_table(rng, rng() % 30);
    reference::result sorted = run_sorter(input, 0);
    if (sorted.status != 0) continue;
    std::string sorted_form;
    table_reading reading;
    read_table(input, reading);
    check_result c = check_table(input, reading);
    if (!c.findings.empty()) sorted_form = sort_reading(reading).text;
    ASSERT_TRUE(c.has_table);
    EXPECT_EQ(sorted_form, sorted.out == input ? "" : sorted.out);  // one reading gives both
    if (sorted.out == input)
      EXPECT_EQ(all_findings(c), "") << input;
    else
      EXPECT_NE(all_findings(c), "") << input;
    check_result again = check_table(sorted.out);
    EXPECT_EQ(all_findings(again), "") << sorted.out;
    EXPECT_FALSE(drops_content(again));
  }
}

// The same over tables one edit away from their sorted form, where a slip
// in reading line ends, CRs or a Ctrl-Z would leave a change unfound.
TEST(TableCheck, FindsEveryEditOfTheSortedForm) {
  static const char* const edits[] = {"\r", "\n",     "\x1a", "\r\n", "x",
                                      " ",  "\r\x1a", "0",    "\t",   ";"};
  std::mt19937 rng(31);
  for (int round = 0; round < 20000; round++) {
    std::string sorted = run_sorter(random_table(rng, rng() % 8), 0).out;
    std::string input = sorted;
    if (rng() % 3 == 0) {
      input.resize(input.size() - rng() % 4);
    } else {
      // Near the end, where the end marker and the last line end are,
      // or anywhere.
      size_t at = rng() % 2 ? input.size() - rng() % std::min<size_t>(input.size() + 1, 40)
                            : rng() % (input.size() + 1);
      input.insert(at, edits[rng() % (sizeof edits / sizeof edits[0])]);
    }
    reference::result again = run_sorter(input, 0);
    if (again.status != 0) continue;
    check_result c = check_table(input);
    if (!c.has_table) continue;
    EXPECT_EQ(c.findings.empty(), again.out == input)
        << testing::PrintToString(input) << all_findings(c);
  }
}

// Input bytes and every finding, exactly; "[dropped]" marks what sorting
// would lose of the file.
TEST(TableCheck, Findings) {
  std::string k514 = "@TABLE\r\n";
  for (int i = 0; i < 514; i++) k514 += "k" + std::to_string(1000 + i) + "\r\n";
  k514 += "; table 514 lines\r\n@END\r\n";
  struct {
    std::string input, findings;
  } cases[] = {
      {"@TABLE\r\nb 1\r\na 2\r\n; table 2 lines\r\n@END\r\n",
       "3: key 'a' sorts before 'b', the key above it\n"},
      {"@TABLE\nb 1\n@end\n",
       "1: line ends are not CR LF (3 lines)\n3: the end marker would be written as '@END'\n"
       "3: no count line '; table 1 lines'\n"},
      {"@TABLE\r\na 1\n; table 1 lines\r\n@END\r\n", "2: line ends are not CR LF (1 line)\n"},
      {"@TABLE\r\nb 1\r\n; table 9 lines\r\n@END\r\n",
       "3: the count line says 9, the table has 1\n"},
      {"@TABLE\r\na 1\r\n; table  lines\r\n@END\r\n",
       "3: a comment line after the last element line would be dropped [dropped]\n"
       "4: no count line '; table 1 lines'\n"},
      {"@TABLE\r\nb 1\r\n; note\r\n; table 1 lines\r\n@END\r\n",
       "3: a comment line after the last element line would be dropped [dropped]\n"},
      {"@TABLE\r\nb 1\r\n; table 1 lines\r\n@END here\r\n",
       "4: the end marker line's tail would be dropped [dropped]\n"},
      {"@TABLE\r\nb 1\r\n; table 1 lines\r\n@END\r\nmore\r\n",
       "5: the lines after the end marker line would be dropped [dropped]\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\r\nx",
       "5: line ends are not CR LF (1 line)\n"
       "5: the lines after the end marker line would be dropped [dropped]\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END", "4: line ends are not CR LF (1 line)\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\r", "4: line ends are not CR LF (1 line)\n"},
      // A Ctrl-Z is dropped, and the line that it cuts off has no CR LF.
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\r\n\x1a",
       "5: a Ctrl-Z ends the input here; it would be dropped [dropped]\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\r\x1a",
       "4: a Ctrl-Z ends the input here; it would be dropped [dropped]\n"
       "4: line ends are not CR LF (1 line)\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\x1a",
       "4: a Ctrl-Z ends the input here; it would be dropped [dropped]\n"
       "4: line ends are not CR LF (1 line)\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\r\n\x1amore\r\n",
       "5: a Ctrl-Z ends the input here; the bytes after it would be dropped [dropped]\n"},
      {"@TABLE\r\na 1\r\n; table 1 lines\r\n@END\r\nmore\x1a",
       "5: a Ctrl-Z ends the input here; it would be dropped [dropped]\n"
       "5: line ends are not CR LF (1 line)\n"
       "5: the lines after the end marker line would be dropped [dropped]\n"},
      // The column of a key is where it begins.
      {"@TABLE\r\nb 1\r\n \t a 2\r\n; table 2 lines\r\n@END\r\n",
       "3:4: key 'a' sorts before 'b', the key above it\n"},
      {"@TABLE\r\nb\r1\r\n; table 1 lines\r\n@END\r\n",
       "2:2: a carriage return inside the line would be dropped [dropped]\n"},
      {"@TABLE\r\nb 1\r\n\x1a; table 1 lines\r\n",
       "3: a Ctrl-Z ends the input here; the bytes after it would be dropped [dropped]\n"
       "3: no count line '; table 1 lines'\n3: no end marker line '@END'\n"},
      // A marker is found as a marker alone: it is no element line.
      {"@TABLE\r\n<<<<<<< ours\r\n=======\r\n>>>>>>> theirs\r\n; table 0 lines\r\n@END\r\n",
       "2: a merge conflict marker\n3: a merge conflict marker\n4: a merge conflict marker\n"},
      // Its count, which depends on how the conflict is resolved, is not
      // judged beside them.
      {"@TABLE\r\nb 1\r\n<<<<<<< ours\r\na 2\r\n=======\r\nc 3\r\n>>>>>>> theirs\r\n"
       "; table 6 lines\r\n@END\r\n",
       "3: a merge conflict marker\n4: key 'a' sorts before 'b', the key above it\n"
       "5: a merge conflict marker\n7: a merge conflict marker\n"},
      // A marker is 7 or more of its character, then a blank or the end
      // of the line; '=' stands alone.
      {"@TABLE\r\n<<<<<<<\r\n======= x\r\n||||||| base\r\n<<<<<<x\r\n; table 2 lines\r\n"
       "@END\r\n",
       "2: a merge conflict marker\n4: a merge conflict marker\n"
       "5: key '<<<<<<x' sorts before '=======', the key above it\n"},
      {"@TABLE\r\n<<<<<<<<< ours\r\n=========\r\n>>>>>>>>> theirs\n<<<<<<<<x\r\n======\r\n"
       "; table 2 lines\r\n@END\r\n",
       "2: a merge conflict marker\n3: a merge conflict marker\n4: a merge conflict marker\n"
       "4: line ends are not CR LF (1 line)\n"},
      // In the preamble too, where a merge of the preamble leaves them.
      {"<<<<<<< ours\r\n; a\r\n=======\r\n; b\r\n>>>>>>> theirs\r\n@TABLE\r\n; table 0 lines\r\n"
       "@END\r\n",
       "1: a merge conflict marker\n3: a merge conflict marker\n5: a merge conflict marker\n"},
      {k514, "514: more than 512 element lines (514)\n"},
      // Keys that share their first 8 bytes, the prefix that tells most apart.
      {"@TABLE\r\nabcdefgz 1\r\nabcdefga 2\r\n; table 2 lines\r\n@END\r\n",
       "3: key 'abcdefga' sorts before 'abcdefgz', the key above it\n"},
      {"@TABLE\r\nabcdefghz 1\r\nabcdefgha 2\r\n; table 2 lines\r\n@END\r\n",
       "3: key 'abcdefgha' sorts before 'abcdefghz', the key above it\n"},
      // A count too large for any table is no count line, and does not wrap.
      {"@TABLE\r\na 1\r\nb 2\r\n; table 18446744073709551618 lines\r\n@END\r\n",
       "4: a comment line after the last element line would be dropped [dropped]\n"
       "5: no count line '; table 2 lines'\n"},
      // A count with a leading zero is no count line: sorting writes "2".
      {"@TABLE\r\na 1\r\nb 2\r\n; table 02 lines\r\n@END\r\n",
       "4: a comment line after the last element line would be dropped [dropped]\n"
       "5: no count line '; table 2 lines'\n"},
      {"@TABLE\r\n; table 0 lines\r\n@END\r\n", ""},
  };
  for (const auto& c : cases) {
    check_result check = check_table(c.input);
    std::string got;
    for (const finding& f : check.findings)
      got += std::to_string(f.line) + (f.column != 1 ? ":" + std::to_string(f.column) : "") + ": " +
             f.what + (f.kind == finding_kind::dropped ? " [dropped]" : "") + "\n";
    EXPECT_EQ(got, c.findings) << c.input;
    EXPECT_TRUE(check.has_table);
    EXPECT_EQ(drops_content(check), c.findings.find("[dropped]") != std::string::npos);
  }
  EXPECT_FALSE(check_table("no table\r\n").has_table);
  EXPECT_EQ(check_table(k514).elements, 514u);
  EXPECT_EQ(check_table("@TABLE\r\n<<<<<<< ours\r\n=======\r\n>>>>>>> theirs\r\n; table 3 lines\r\n"
                        "@END\r\n")
                .conflict_markers,
            (std::vector<size_t>{2, 3, 4}));
}

// The bytes of the file that an order finding names are those of its key
// there, the CRs that the reading drops from the key and in front of it
// included; other lines keep their columns.
TEST(TableCheck, KeysAreNamedInTheFilesBytes) {
  struct {
    std::string input;
    std::string spans;  // each order finding's column and width
  } cases[] = {
      {"@TABLE\r\nzz 1\r\nmo\rv 1\r\n@END\r\n", "1+4 "},
      {"@TABLE\r\nzz 1\r\n\r\r a 1\r\n@END\r\n", "4+1 "},
      {"@TABLE\r\nzz 1\r\n \ra\r\rb\r 1\r\n@END\r\n", "3+4 "},
      {"@TABLE\r\nz\r 1\r\n  ab 1\r\n@END\r\n", "3+2 "},
      {"@TABLE\r\nzz 1\r\nc\rd 2\r\nab 3\r\n@END\r\n", "1+3 1+2 "},
  };
  for (const auto& c : cases) {
    check_result check = check_table(c.input);
    std::string got;
    for (const finding& f : check.findings)
      if (f.kind == finding_kind::order)
        got += std::to_string(f.column) + "+" + std::to_string(f.width) + " ";
    EXPECT_EQ(got, c.spans) << testing::PrintToString(c.input);
  }
}
