/*
 * Checks how raw DOS text becomes clean lines. clean_block squeezes a block in place and reports
 * whether a Ctrl-Z ended the text; next_line gives out lines as offsets into the reader's data.
 * read_lines drives a reader over text held in memory until no line is left, then expects that no
 * error was recorded.
 */
#include "table/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vardeln;

TEST(DosText, CleanBlock) {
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
  // The result lies in the first n bytes of c.in itself: "m\rov\n" comes back as 4 bytes, "mov\n".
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
  EXPECT_EQ(reader.error, 0);
  return lines;
}

}  // namespace

TEST(DosText, ReadsLines) {
  using lines = std::vector<std::string>;
  EXPECT_EQ(read_lines(""), lines{});
  EXPECT_EQ(read_lines("\n"), lines{"\n"});
  EXPECT_EQ(read_lines("a\nb\n"), (lines{"a\n", "b\n"}));
  EXPECT_EQ(read_lines("a\r\nb\r\n"), (lines{"a\n", "b\n"}));
  // An unended last line gains its LF, but a lone CR after the last LF cleans to nothing and makes
  // no line.
  EXPECT_EQ(read_lines("a\nlast"), (lines{"a\n", "last\n"}));
  EXPECT_EQ(read_lines("a\n\r"), (lines{"a\n"}));
  EXPECT_EQ(read_lines("a\nb\x1a\nc\n"), (lines{"a\n", "b\n"}));
  // The literal is split because "\x1aa" would be read as one longer hex escape.
  EXPECT_EQ(read_lines("\x1a"
                       "a\n"),
            lines{});
  EXPECT_EQ(read_lines(std::string("\0\n", 2)), lines{std::string("\0\n", 2)});
}

// A line longer than a read block, and lines across block boundaries, come
// out whole.
TEST(DosText, ReadsLinesAcrossBlocks) {
  // 9 MiB of one letter.
  std::string big(9u << 20, 'x');
  std::string text = "short\n" + big + "\r\nend";
  std::vector<std::string> lines = read_lines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], big + "\n");
  EXPECT_EQ(lines[2], "end\n");
}
