/*
 * Checks which reason is given when a file is no table or its rewrite is refused, first as message
 * texts, then as unsortable values. Both tests run check_table on bytes built in memory and hand
 * its result on, once without force and once with it. Several inputs hold more than one reason, so
 * the tables of cases pin the order of the reasons as well as their wording.
 */
#include "check/refusal.h"

#include <gtest/gtest.h>

#include <string>

#include "check/table_check.h"
#include "test_util.h"

using namespace vardeln;

// Why a table is no table, or why a rewrite of it is refused: the first
// reason that holds, in this order, and --force only for what sorting drops.
TEST(Refusal, Reasons) {
  std::string many = "@TABLE\r\n";
  // Keys k0 to k512 make 513 lines, one more than the 512 allowed. The trailer adds a second
  // reason, which the expected message must not name.
  for (int i = 0; i < 513; i++) many += "k" + std::to_string(i) + "\r\n";
  many += "@END\r\ntrailer\r\n";
  struct {
    std::string bytes;
    const char* no_table;
    std::string refused, forced;
  } cases[] = {
      {crlf("@TABLE|a 1|; table 1 lines|@END|"), nullptr, "", ""},
      {crlf("@TABLE|b 1|a 2|; table 2 lines|@END|"), nullptr, "", ""},
      {"just text\r\n", "no start marker line (@TABLE); not a table", "", ""},
      {"\xef\xbb\xbf@TABLE\r\n",
       "begins with a UTF-8 byte order mark; a start marker behind it is not seen", "", ""},
      {"\xef\xbb\xbfjust text\r\n", "no start marker line (@TABLE); not a table", "", ""},
      {crlf("@TABLE|a 1|; table 1 lines|@END|tail|"), nullptr,
       "sorting would drop lines (--check names them); left as it is, --force rewrites it all "
       "the same",
       ""},
      {crlf("@TABLE|<<<<<<< ours|a 1|=======|a 2|>>>>>>> theirs|@END|tail|"), nullptr,
       "merge conflict markers, line 2; resolve them first",
       "merge conflict markers, line 2; resolve them first"},
      {many, nullptr, "513 element lines, more than 512; left as it is",
       "513 element lines, more than 512; left as it is"},
  };
  for (const auto& c : cases) {
    check_result check = check_table(c.bytes);
    const char* why = not_a_table(c.bytes, check);
    EXPECT_EQ(why == nullptr ? std::string("(a table)") : std::string(why),
              c.no_table == nullptr ? std::string("(a table)") : std::string(c.no_table))
        << c.bytes.substr(0, 30);
    // Rows that are no table stop here, so their empty refused and forced texts are never
    // compared.
    if (why != nullptr) continue;
    EXPECT_EQ(refusal(check, false), c.refused) << c.bytes.substr(0, 30);
    EXPECT_EQ(refusal(check, true), c.forced) << c.bytes.substr(0, 30);
  }
}

// One order of the reasons for every reader, however many hold at once:
// the rewrite, the server and the merge all ask here.
TEST(Refusal, TheFirstReasonThatHolds) {
  // A marker, too many lines and a tail behind the end marker hold at once here; too_long must
  // win, forced or not.
  std::string many = "@TABLE\r\n<<<<<<< ours\r\n";
  for (int i = 0; i < 513; i++) many += "k" + std::to_string(i) + "\r\n";
  // With few lines, the markers come before the dropped tail, and force doesn't lift them.
  std::string markers = crlf("@TABLE|<<<<<<< ours|a 1|=======|@END|tail|");
  struct {
    std::string bytes;
    unsortable why, forced;
  } cases[] = {
      {"just text\r\n", unsortable::no_table, unsortable::no_table},
      {many + "@END\r\ntail\r\n", unsortable::too_long, unsortable::too_long},
      {markers, unsortable::conflict_markers, unsortable::conflict_markers},
      {crlf("@TABLE|a 1|@END|tail|"), unsortable::drops_lines, unsortable::none},
      {crlf("@TABLE|b 1|a 1|@END|"), unsortable::none, unsortable::none},
  };
  for (const auto& c : cases) {
    check_result check = check_table(c.bytes);
    EXPECT_EQ(why_unsortable(check, false), c.why) << c.bytes.substr(0, 30);
    EXPECT_EQ(why_unsortable(check, true), c.forced) << c.bytes.substr(0, 30);
  }
}
