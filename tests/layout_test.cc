/*
 * Checks how a table's lines are recognised and read. The first tests run lists of cases through
 * functions that look at one line, one key or one block of bytes; the last two drive line_reader
 * over text held in memory, through read_lines. The block and reader cases hold the same two
 * rules: carriage returns vanish, and a 0x1a byte ends the input.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vardeln;

// A marker is matched by its front alone, in any case of letters and only at the line's first
// byte, so "@ENDS" counts and " @END" does not. The last cases differ from a marker by a single
// bit: 0xc0 is '@' with the top bit set, and 0x05 is 'E' without 0x40.
TEST(Layout, Markers) {
  struct {
    const char* line;
    bool start, end;
  } cases[] = {
      {"@TABLE\n", true, false},        {"@table\n", true, false}, {"@Table-x\n", true, false},
      {"@TAB\n", false, false},         {"@TABL\n", false, false}, {" @TABLE\n", false, false},
      {"@END\n", false, true},          {"@end\n", false, true},   {"@ENDS\n", false, true},
      {"@End of table\n", false, true}, {" @END\n", false, false}, {"@EN\n", false, false},
      {"\xc0TABLE\n", false, false},    {"`END\n", false, false},  {"@\x05ND\n", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_start_marker(c.line), c.start) << c.line;
    EXPECT_EQ(is_end_marker(c.line), c.end) << c.line;
  }
  // '@' and '`' differ by 0x20 like a letter's cases, but only letters fold.
  EXPECT_FALSE(is_end_marker("`end\n"));
}

TEST(Layout, CommentLines) {
  EXPECT_TRUE(is_comment("; x\n"));
  EXPECT_TRUE(is_comment(";"));
  EXPECT_FALSE(is_comment(" ; x\n"));
  EXPECT_FALSE(is_comment("\n"));
  EXPECT_FALSE(is_comment(""));
}

TEST(Layout, FirstWord) {
  struct {
    std::string line, word;
  } cases[] = {
      {"mov 1\n", "mov"},
      {"\t \v\fldx\t4\n", "ldx"},
      {"\n", ""},
      {" \t \n", ""},
      {"", ""},
      {"word", "word"},
      {std::string("ab\0c 1\n", 7), std::string("ab\0c", 4)},
      {"\xe0\xff\x80 x\n", "\xe0\xff\x80"},
      {"@END\n", "@END"},
      {std::string(100, 'k') + " 1\n", std::string(100, 'k')},
  };
  // The word may hold a NUL or bytes above 0x7f, which must not pass for blanks; a line of blanks
  // gives an empty word.
  for (const auto& c : cases) EXPECT_EQ(first_word(c.line), c.word) << c.line;
}

// Wherever two keys' prefixes differ, they must order the keys as the keys
// compare; where they are equal and not partial, the keys must be equal.
TEST(Layout, KeyPrefixOrdersKeys) {
  using namespace std::string_literals;
  // The lengths lie about eight bytes, and some keys differ only by trailing NULs.
  const std::vector<std::string> keys = {
      ""s,          "a"s,        "a\0"s,      "a\0\0"s,      "ab"s,      "abcdefg"s,
      "abcdefg\0"s, "abcdefgh"s, "abcdefgi"s, "abcdefghij"s, "B"s,       "\x7f"s,
      "\x80"s,      "\xff"s,     "\xff\xff"s, "0"s,          "zzzzzzzz"s};
  for (const auto& a : keys)
    for (const auto& b : keys) {
      uint64_t pa = key_prefix(a), pb = key_prefix(b);
      // Equal prefixes are allowed for different keys only when partial, and then both keys need
      // eight bytes; so "a" and "a\0" must get different prefixes.
      if (pa != pb)
        EXPECT_EQ(pa < pb, a < b) << a << " / " << b;
      else if (!prefix_is_partial(pa))
        EXPECT_EQ(a, b);
      else
        EXPECT_TRUE(a.size() >= 8 && b.size() >= 8);
    }
}

TEST(Layout, CleanBlock) {
  struct {
    std::string in, out;
    bool stop;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n", false},
      {"\r\r\r", "", false},
      {"m\rov\n", "mov\n", false},
      {"ab\x1a\r\ncd", "ab", true},
      {"\x1a", "", true},
      {"plain\n", "plain\n", false},
      {std::string("\0\r\0", 3), std::string("\0\0", 2), false},
  };
  // Each case is copied, since clean_block moves the kept bytes to the front of the buffer it is
  // given. The string keeps its old size, so only the first n bytes count: "m\rov\n" gives n = 4.
  for (auto c : cases) {
    bool stop = false;
    size_t n = clean_block(c.in.data(), c.in.size(), &stop);
    EXPECT_EQ(c.in.substr(0, n), c.out);
    EXPECT_EQ(stop, c.stop);
  }
}

namespace {

std::vector<std::string> read_lines(const std::string& text) {
  line_reader reader;
  reader.source.text = text;
  std::vector<std::string> lines;
  size_t begin, end;
  while (next_line(reader, &begin, &end)) lines.emplace_back(reader.data + begin, end - begin);
  // The loop ends whenever next_line returns false; this tells the end of the input from a failed
  // read.
  EXPECT_EQ(reader.error, 0);
  return lines;
}

}  // namespace

TEST(Layout, ReadsLines) {
  using lines = std::vector<std::string>;
  EXPECT_EQ(read_lines(""), lines{});
  EXPECT_EQ(read_lines("\n"), lines{"\n"});
  EXPECT_EQ(read_lines("a\nb\n"), (lines{"a\n", "b\n"}));
  EXPECT_EQ(read_lines("a\r\nb\r\n"), (lines{"a\n", "b\n"}));
  EXPECT_EQ(read_lines("a\nlast"), (lines{"a\n", "last\n"}));
  EXPECT_EQ(read_lines("a\n\r"), (lines{"a\n"}));
  EXPECT_EQ(read_lines("a\nb\x1a\nc\n"), (lines{"a\n", "b\n"}));
  // The literal is in two pieces because a hex escape would take the 'a' as another digit.
  EXPECT_EQ(read_lines("\x1a"
                       "a\n"),
            lines{});
  EXPECT_EQ(read_lines(std::string("\0\n", 2)), lines{std::string("\0\n", 2)});
}

// A line longer than a read block, and lines across block boundaries, come
// out whole.
TEST(Layout, ReadsLinesAcrossBlocks) {
  std::string big(9u << 20, 'x');
  std::string text = "short\n" + big + "\r\nend";
  std::vector<std::string> lines = read_lines(text);
  // Stops here on a wrong count, as the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], big + "\n");
  EXPECT_EQ(lines[2], "end\n");
}
