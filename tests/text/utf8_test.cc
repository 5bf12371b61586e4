#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "fmt/report.h"
#include "lsp/lsp_messages.h"
#include "lsp/lsp_outline.h"

// What each sequence counts as: a character of its bytes, or a byte alone.
TEST(Utf8, Sequences) {
  struct {
    std::string bytes;
    size_t n;
  } cases[] = {
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xe2\x82\xac", 3},
      // The first and the last character of each length.
      {"\xc2\x80", 2},
      {"\xdf\xbf", 2},
      {"\xe0\xa0\x80", 3},
      {"\xef\xbf\xbf", 3},
      {"\xf0\x90\x80\x80", 4},
      {"\xf4\x8f\xbf\xbf", 4},
      {"\xf0\x9f\x98\x80", 4},
      {"\xed\xa0\x80", 3},  // a lone surrogate, as a client's UTF-16 may hold
      {"\xc0\x80", 0},      // overlong
      {"\xc1\xbf", 0},
      {"\xe0\x80\x80", 0},
      {"\xf0\x80\x80\x80", 0},
      {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0},
      {"\x80", 0},
      {"\xe2\x82", 0},  // cut short
      {"\xe2\x82x", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vardeln::utf8_sequence(c.bytes), c.n) << testing::PrintToString(c.bytes);
  EXPECT_EQ(vardeln::utf8_char_size("\xc0\x80", 0), 1u);
}

// A key that holds bytes of no character counts them alike as a name in
// JSON, as its range in the server's positions and as a report's column.
TEST(Utf8, OneRuleForNamesRangesAndColumns) {
  struct {
    std::string key;
    std::string json;
    uint32_t characters;
  } cases[] = {
      {"k\xc0\x80", "\"k\xef\xbf\xbd\xef\xbf\xbd\"", 3},
      {"k\xe2\x82", "\"k\xef\xbf\xbd\xef\xbf\xbd\"", 3},
      {"k\xe2\x82\xac", "\"k\xe2\x82\xac\"", 2},
      {"k\x80", "\"k\xef\xbf\xbd\"", 2},
  };
  for (const auto& c : cases) {
    std::string line = c.key + " 1";
    EXPECT_EQ(vardeln::json_string(c.key), c.json) << c.key;
    auto keys =
        vardeln::keys_of_table("@TABLE\r\n" + line + "\r\n", vardeln::position_encoding::utf16);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].range.end.character, c.characters) << c.key;
    EXPECT_EQ(vardeln::char_column(line, 1, c.key.size() + 1), c.characters + 1) << c.key;
  }
}
