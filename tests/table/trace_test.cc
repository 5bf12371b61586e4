/*
 * Checks the exact text of the trace, which tells for each element in file order where it goes in
 * the list sorted so far. body_trace puts markers round a body, runs the sorter at the given level
 * and returns the trace followed by the sorted table.
 */
#include "table/trace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_util.h"

namespace {

std::string body_trace(const std::string& body, int level) {
  std::string out = run_sorter("@TABLE\n" + body + "@END\n", level).out;
  // The marker's line ends in CR LF, so cutting behind the first LF removes it whole.
  out = out.substr(out.find('\n') + 1);  // the start marker
  return out;
}

}  // namespace

TEST(Trace, WorkedExample) {
  const std::string body = "mov 1\n; the add family\nadd 2\nmov 3\n; last remark\n";
  const std::string table =
      "; the add family\r\nadd 2\r\nmov 1\r\nmov 3\r\n; table 3 lines\r\n@END\r\n";
  EXPECT_EQ(body_trace(body, 1),
            "SYMBOL=mov\r\nFirst element\r\nSYMBOL=add\r\ninsert root of list\r\n"
            "SYMBOL=mov\r\nappend new element\r\n" +
                table);
  // Level 2 adds a line for each key the walk passes from the head: the second mov meets add, then
  // the equal mov, and is appended at the end.
  EXPECT_EQ(body_trace(body, 2),
            "SYMBOL=mov\r\nFirst element\r\nSYMBOL=add\r\ntable=mov, new element=add\r\n"
            "insert root of list\r\nSYMBOL=mov\r\ntable=add, new element=mov\r\n"
            "table=mov, new element=mov\r\nappend new element\r\n" +
                table);
}

TEST(Trace, NeighboursOfAnInsertion) {
  // ldx falls between add and mov, the two keys already listed.
  EXPECT_EQ(body_trace("add 1\nmov 2\nldx 4\n", 1),
            "SYMBOL=add\r\nFirst element\r\nSYMBOL=mov\r\nappend new element\r\n"
            "SYMBOL=ldx\r\ninsert between add and mov\r\n"
            "add 1\r\nldx 4\r\nmov 2\r\n; table 3 lines\r\n@END\r\n");
  // An equal key goes behind its equals, so its left neighbour is its own key.
  EXPECT_EQ(body_trace("a\nc\na\n", 1),
            "SYMBOL=a\r\nFirst element\r\nSYMBOL=c\r\nappend new element\r\n"
            "SYMBOL=a\r\ninsert between a and c\r\na\r\na\r\nc\r\n; table 3 lines\r\n@END\r\n");
}
