// The merge driver when memory runs out, at each allocation in turn: the
// merge by key gives way to the line merge, with status 1; where that fails
// too, status 2 and OURS_TABLE as it was. Never a 0 for a merge that was not
// made. The allocations are counted by a replacement of operator new, so
// these tests are a program of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "fmt_test_util.h"
#include "memory_files.h"
#include "merge/table_merge.h"

namespace {

// Allocations are counted from when the test arms the fault; the one
// numbered fail_at fails, and with fail_after every one after it too.
bool armed = false;
long counted = 0, fail_at = -1;
bool fail_after = false;

}  // namespace

// The pair is malloc and free underneath, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (armed) {
    long k = counted++;
    if (k == fail_at || (fail_after && k > fail_at)) throw std::bad_alloc();
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Every other form, so that none is left to the sanitizers' own, which
// would not pair with these.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace fmt_test;

namespace {

const std::string BASE_TABLE = crlf("; opcodes|@TABLE|add 1|mov 2|sub 3|; table 3 lines|@END|");
const std::string OURS_TABLE =
    crlf("; opcodes|@TABLE|add 1|and 4|mov 2|sub 3|; table 4 lines|@END|");
const std::string THEIRS_TABLE =
    crlf("; opcodes|@TABLE|add 1|mov 2|sub 3|xor 5|; table 4 lines|@END|");

struct merged {
  int status;
  std::string ours, err;
};

merged merge_failing(long at, bool after) {
  memory_files files;
  files.add_file("base", BASE_TABLE);
  files.add_file("ours", OURS_TABLE);
  files.add_file("theirs", THEIRS_TABLE);
  outcome o;
  counted = 0, fail_at = at, fail_after = after;
  armed = true;
  try {
    o = fmt({"--merge", "--name", "t.tbl", "--", "base", "ours", "theirs"}, files);
  } catch (const std::bad_alloc&) {
    // Only the test's own strings may be short of memory here.
    o.status = -1;
  }
  armed = false;
  return {o.status, files.bytes_of("ours"), o.err};
}

}  // namespace

TEST(MergeOutOfMemory, EachAllocationFailsInTurn) {
  const std::string by_key =
      merge_tables({BASE_TABLE, OURS_TABLE, THEIRS_TABLE}, merge_style()).text;
  const std::string by_lines =
      merge_lines({BASE_TABLE, OURS_TABLE, THEIRS_TABLE}, merge_style()).text;
  // The count lines differ: the line merge marks a conflict there.
  ASSERT_EQ(merge_lines({BASE_TABLE, OURS_TABLE, THEIRS_TABLE}, merge_style()).conflicts, 1u);
  int fell_back = 0, gave_up = 0;
  for (long at = 0;; at++) {
    merged m = merge_failing(at, false);
    if (m.status == 0) {
      // The fault came after the last allocation: the merge as it is.
      EXPECT_EQ(m.ours, by_key);
      EXPECT_EQ(m.err, "");
      EXPECT_GT(fell_back, 0);
      break;
    }
    std::string what = "allocation " + std::to_string(at) + ": " + m.err;
    if (m.status == 1) {
      fell_back++;
      EXPECT_EQ(m.ours, by_lines) << what;
      EXPECT_EQ(m.err,
                "vardeln-fmt: t.tbl: the merge by key failed (out of memory); merged line by "
                "line, to be looked at\n"
                "vardeln-fmt: t.tbl: 1 conflict, marked in it; once they are resolved, "
                "'vardeln-fmt t.tbl' sorts it and writes its count line anew\n")
          << what;
    } else {
      gave_up++;
      // Past the rewrite, only a message could not be said: the merge is
      // in place, whole, and git still sees a failure.
      EXPECT_TRUE(m.status == 2 || m.status == -1) << what;
      EXPECT_TRUE(m.ours == OURS_TABLE || m.ours == by_key) << what << m.ours;
    }
    ASSERT_LT(at, 100000) << "the merge never ends without a fault";
  }
  EXPECT_GT(gave_up, 0);
  // Where every allocation fails from some point on, the line merge cannot
  // be made either: never status 0 or 1, and OURS_TABLE is as it was, unless the
  // merge was written before the fault.
  for (long at = 0;; at++) {
    merged m = merge_failing(at, true);
    std::string what = "allocations from " + std::to_string(at) + ": " + m.err;
    if (m.status == 0) {
      EXPECT_EQ(m.ours, by_key) << what;
      break;
    }
    EXPECT_NE(m.status, 1) << what;
    if (m.ours != OURS_TABLE) {
      EXPECT_EQ(m.ours, by_key) << what;
    }
    ASSERT_LT(at, 100000);
  }
}
