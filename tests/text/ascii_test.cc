#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

// A word in upper case against text in any case; bytes past ASCII only as
// themselves.
TEST(Ascii, UpperWords) {
  struct {
    std::string text, upper;
    bool starts, equals;
  } cases[] = {
      {"@table x", "@TABLE", true, false},
      {"@TaBlE", "@TABLE", true, true},
      {"@TABL", "@TABLE", false, false},
      {"content-length: 9", "CONTENT-LENGTH:", true, false},
      {"-d2", "-D2", true, true},
      {"\xe9", "\xc9", false, false},  // no folding past ASCII
      {"{", "[", false, false},        // nor of the bytes beside the letters
      {"mov", "mov", false, false},    // a word not in upper case matches nothing
      {"", "", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vardeln::starts_with_upper(c.text, c.upper), c.starts) << c.text << " " << c.upper;
    EXPECT_EQ(vardeln::equals_upper(c.text, c.upper), c.equals) << c.text << " " << c.upper;
  }
  EXPECT_TRUE(vardeln::same_letter('m', 'M'));
  EXPECT_FALSE(vardeln::same_letter('`', '@'));
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(vardeln::is_blank(static_cast<unsigned char>(c)),
              c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
        << c;
}
