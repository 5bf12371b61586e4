/*
 * Tests the property checker in both directions: it must accept what the sorter writes for random
 * tables and reject outputs broken by hand. parse_input reads a table once, check_sorted judges an
 * output and status against it, and check_trace judges a traced output with the help of the plain
 * one. Both checks return an empty string when all holds and a message otherwise.
 */
#include "properties.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_util.h"

// The checker passes the sorter's output on random tables...
TEST(Properties, HoldForRandomTables) {
  // The seed is fixed, so a failing round comes back on the next run.
  std::mt19937 rng(17);
  for (int round = 0; round < 200; round++) {
    std::string input = random_table(rng, rng() % 40);
    properties::table t = properties::parse_input(input);
    // Level 0 writes no trace; its output is the plain table that the traces at levels 1 and 2 are
    // held against.
    reference::result plain = run_sorter(input, 0);
    ASSERT_EQ(properties::check_sorted(t, plain.out, plain.status), "") << input;
    for (int level : {1, 2})
      ASSERT_EQ(properties::check_trace(t, plain.out, run_sorter(input, level).out, level), "")
          << input;
  }
}

// ...and catches outputs that break them.
TEST(Properties, CatchBrokenOutputs) {
  const std::string input = "pre\n@TABLE\n; c\nmov 1\nadd 2\nmov 3\n@END\n";
  properties::table t = properties::parse_input(input);
  const std::string head = "pre\r\n@TABLE\r\n";
  // The count is of elements, not of lines: "; c" belongs to mov 1, so four body lines still give
  // 3.
  const std::string tail = "; table 3 lines\r\n@END\r\n";
  // Each entry departs from the right output in one respect, named at its end. The first has the
  // right text and only a wrong status.
  struct {
    std::string out;
    int status;
  } broken[] = {
      {head + "add 2\r\n; c\r\nmov 1\r\nmov 3\r\n" + tail, 1},                      // status
      {head + "add 2\r\nmov 3\r\n; c\r\nmov 1\r\n" + tail, 0},                      // stability
      {head + "; c\r\nmov 1\r\nadd 2\r\nmov 3\r\n" + tail, 0},                      // order
      {head + "add 2\r\nmov 1\r\n; c\r\nmov 3\r\n" + tail, 0},                      // comment moved
      {head + "add 2\r\n; c\r\nmov 1\r\n" + tail, 0},                               // element lost
      {head + "add 2\r\n; c\r\nmov 1\r\nmov 3\r\n; table 2 lines\r\n@END\r\n", 0},  // count
      {head + "add 2\r\n; c\r\nmov 1\r\nmov 3\r\n; table 3 lines\r\n@END\n", 0},    // CR LF
      {"pre\r\n@TABLE x\r\nadd 2\r\n; c\r\nmov 1\r\nmov 3\r\n" + tail, 0},          // preamble
  };
  // The unbroken output must pass, or the rejections below would prove nothing.
  EXPECT_EQ(properties::check_sorted(t, head + "add 2\r\n; c\r\nmov 1\r\nmov 3\r\n" + tail, 0), "");
  for (const auto& b : broken) EXPECT_NE(properties::check_sorted(t, b.out, b.status), "") << b.out;

  const std::string plain = head + "add 2\r\n; c\r\nmov 1\r\nmov 3\r\n" + tail;
  // The trace goes between the start marker and the sorted body, hence head + trace + the rest of
  // plain. It stops before the outcome of mov 3, which each check below supplies: the list is then
  // add, mov, and an equal key goes behind its equals, so only an append is right.
  const std::string trace =
      "SYMBOL=mov\r\nFirst element\r\nSYMBOL=add\r\ninsert root of list\r\nSYMBOL=mov\r\n";
  EXPECT_EQ(properties::check_trace(
                t, plain, head + trace + "append new element\r\n" + plain.substr(head.size()), 1),
            "");
  EXPECT_NE(
      properties::check_trace(
          t, plain, head + trace + "insert between add and mov\r\n" + plain.substr(head.size()), 1),
      "");
}
