#include "text/json_text.h"

#include <gtest/gtest.h>

#include <string>

// Strings go out as JSON whatever bytes they hold: escaped where JSON
// wants it, UTF-8 as it is, a lone surrogate (which a client's UTF-16 text
// may hold) as its escape, and any other byte that is no UTF-8 as U+FFFD.
TEST(JsonText, Strings) {
  const std::string bad = "\xef\xbf\xbd";
  struct {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
      {std::string("\n\r\t\x01\x1f\x7f", 6), "\"\\n\\r\\t\\u0001\\u001f\x7f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac", "\"\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac\""},
      {"\xed\xb0\x80", "\"\\udc00\""},
      {"\xed\xa0\xbd", "\"\\ud83d\""},
      {"\xff", "\"" + bad + "\""},
      {"\xc3", "\"" + bad + "\""},
      {"\xc0\xaf", "\"" + bad + bad + "\""},                      // an overlong '/'
      {"\xe0\x80\x80", "\"" + bad + bad + bad + "\""},            // overlong
      {"\xf4\x90\x80\x80", "\"" + bad + bad + bad + bad + "\""},  // past U+10FFFF
      {"a\xe2\x82", "\"a" + bad + bad + "\""},                    // cut short
      // Plain bytes are passed over eight at a time: what is to be escaped
      // is found wherever it stands among them.
      {std::string("abcdefghij\x01lmnopqrstu"), "\"abcdefghij\\u0001lmnopqrstu\""},
      {std::string("abcdefg\"ijklmnop"), "\"abcdefg\\\"ijklmnop\""},
      {std::string("abcdefghijklmno\\"), "\"abcdefghijklmno\\\\\""},
      {std::string("abcdefghijklmnop\x1f"), "\"abcdefghijklmnop\\u001f\""},
      {std::string("abcdefgh\xffijklmnop"), "\"abcdefgh" + bad + "ijklmnop\""},
      // The ends of the range: U+10000, the first of four bytes, and
      // U+10FFFF, the last.
      {"\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\""},
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
  };
  for (const auto& c : cases) EXPECT_EQ(vardeln::json_string(c.in), c.out) << c.in;
}
