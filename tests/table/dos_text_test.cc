#include "table/dos_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "table/table_reading.h"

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

// Whether bytes hold a start marker is told without a reading, and must be
// what the reading finds: over texts of the bytes that matter to it, the
// marker's letters in either case, carriage returns among them and before
// them, newlines and Ctrl-Z.
TEST(DosText, StartMarkerAsAReadingFindsIt) {
  struct {
    std::string text;
    bool marker;
  } cases[] = {
      {"@TABLE\n", true},
      {"x\n@table", true},
      {"x\n\r@T\rA\r\rBLE x", true},
      {" @TABLE\n", false},
      {"x@TABLE\n", false},
      {"@TABL\nE\n", false},
      {"@TABL\x1a"
       "E\n",
       false},
      {"x\x1a\n@TABLE\n", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(holds_start_marker(c.text), c.marker) << testing::PrintToString(c.text);
  std::mt19937 rng(20270101);
  static const char* const pieces[] = {"@",  "\n@", "\r@", "TABLE", "tAbLe", "TAB",  "ta", "BLE",
                                       "le", "T",   "E",   "\r",    "\n",    "\x1a", "x",  " "};
  int found = 0;
  for (int trial = 0; trial < 100000; trial++) {
    std::string text;
    size_t size = rng() % 10;
    for (size_t i = 0; i < size; i++) text += pieces[rng() % std::size(pieces)];
    table_reading reading;
    read_table(text, reading);
    ASSERT_EQ(holds_start_marker(text), reading.has_table) << testing::PrintToString(text);
    found += reading.has_table;
  }
  // Markers and texts without one must both be common for this to tell.
  EXPECT_GT(found, 2000);
  EXPECT_LT(found, 95000);
}
