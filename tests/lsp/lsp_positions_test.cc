#include "lsp/lsp_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using vardeln::document_lines;
using vardeln::lsp_position;
using vardeln::position_encoding;

#include "test_util.h"

namespace {

std::string shown(lsp_position p) {
  return std::to_string(p.line) + ":" + std::to_string(p.character);
}

// A client breaks lines at CR LF, LF and a CR alone, and the last line is a
// line though nothing ends it.
TEST(LspPositions, LinesBreakAtEveryLineEnd) {
  document_lines lines = vardeln::lines_of_document("a\r\nb\nc\rd");
  EXPECT_EQ(starts_of(lines.starts), (std::vector<size_t>{0, 3, 5, 7}));
  // A CR alone ends its line, and is no character of it.
  EXPECT_EQ(offset_at(lines, {2, 5}, position_encoding::utf8), 6u);
  EXPECT_EQ(shown(position_at(lines, 6, position_encoding::utf8)), "2:1");
  // A character past a line's end is its end, before the line break.
  EXPECT_EQ(offset_at(lines, {0, 1}, position_encoding::utf8), 1u);
  EXPECT_EQ(offset_at(lines, {0, 9}, position_encoding::utf16), 1u);
  EXPECT_EQ(offset_at(lines, {1, 9}, position_encoding::utf16), 4u);
  EXPECT_EQ(offset_at(lines, {2, 9}, position_encoding::utf16), 6u);
  EXPECT_EQ(offset_at(lines, {3, 9}, position_encoding::utf16), 8u);
  EXPECT_EQ(shown(position_at(lines, 2, position_encoding::utf8)), "0:1");  // between CR and LF
  EXPECT_EQ(starts_of(vardeln::lines_of_document("").starts), (std::vector<size_t>{0}));
  EXPECT_EQ(starts_of(vardeln::lines_of_document("a\n").starts), (std::vector<size_t>{0, 2}));
}

// Offsets and positions both ways, in UTF-16 and UTF-8: "é" is two bytes
// and one unit, "😀" four bytes and two units.
TEST(LspPositions, CharactersCountInTheAgreedUnits) {
  std::string text = "x\r\n\xc3\xa9\xf0\x9f\x98\x80z\r\nend";
  document_lines lines = vardeln::lines_of_document(text);
  struct {
    size_t offset;
    const char *utf16, *utf8;
  } cases[] = {
      {0, "0:0", "0:0"},  {1, "0:1", "0:1"},  {2, "0:1", "0:1"},  // the CR of a CR LF does not
      {3, "1:0", "1:0"},  {4, "1:0", "1:0"},                      // inside é: its start
      {5, "1:1", "1:2"},  {9, "1:3", "1:6"},  {10, "1:4", "1:7"}, {11, "1:4", "1:7"},
      {12, "2:0", "2:0"}, {15, "2:3", "2:3"}, {99, "2:3", "2:3"},  // past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(position_at(lines, c.offset, position_encoding::utf16)), c.utf16) << c.offset;
    EXPECT_EQ(shown(position_at(lines, c.offset, position_encoding::utf8)), c.utf8) << c.offset;
  }
  struct {
    lsp_position pos;
    position_encoding enc;
    size_t offset;
  } back[] = {
      {{1, 1}, position_encoding::utf16, 5},
      {{1, 2}, position_encoding::utf8, 5},
      {{1, 3}, position_encoding::utf16, 9},
      {{1, 2}, position_encoding::utf16, 5},  // inside 😀
      {{1, 99}, position_encoding::utf16, 10},
      {{0, 5}, position_encoding::utf8, 1},  // past the end, before the CR LF
      {{0, 1}, position_encoding::utf8, 1},
      {{7, 0}, position_encoding::utf16, 15},
      {{2, 3}, position_encoding::utf8, 15},
      {{1, 3}, position_encoding::utf8, 5},  // inside é's bytes
  };
  for (const auto& b : back) EXPECT_EQ(offset_at(lines, b.pos, b.enc), b.offset) << shown(b.pos);
}

// The characters at both ends of the range past U+FFFF are two UTF-16
// units each, one character of four bytes.
TEST(LspPositions, SurrogatePairsAtBothEnds) {
  for (const char* c : {"\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}) {
    std::string text = std::string("a") + c + "b";
    document_lines lines = vardeln::lines_of_document(text);
    EXPECT_EQ(shown(position_at(lines, 5, position_encoding::utf16)), "0:3");
    EXPECT_EQ(shown(position_at(lines, 5, position_encoding::utf8)), "0:5");
    EXPECT_EQ(offset_at(lines, {0, 3}, position_encoding::utf16), 5u);
    EXPECT_EQ(offset_at(lines, {0, 1}, position_encoding::utf16), 1u);
  }
}

// An editor in DOS mode holds LF alone where the file has CR LF.
TEST(LspPositions, LfLinesAndBack) {
  struct {
    const char *lf, *crlf;
  } cases[] = {{"", ""}, {"a\nb\n", "a\r\nb\r\n"}, {"a\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}};
  for (const auto& c : cases) {
    EXPECT_EQ(vardeln::with_crlf_lines(c.lf), c.crlf);
    EXPECT_EQ(vardeln::with_lf_lines(c.crlf), c.lf);
  }
  // A CR alone is a character of the client's, and stays one.
  EXPECT_EQ(vardeln::with_crlf_lines("a\rb\n"), "a\rb\r\n");
  EXPECT_EQ(vardeln::with_lf_lines("a\rb\r"), "a\rb\r");
}

// The lines kept across changes are the lines counted anew, where a change
// makes or breaks a CR LF at either of its ends, or spans lines.
TEST(LspPositions, ChangedLinesAreTheLinesCountedAnew) {
  std::mt19937 rng(11);
  const char bytes[] = {'a', '\r', '\n'};
  auto random_text = [&](size_t most) {
    std::string s;
    for (size_t n = rng() % (most + 1); n > 0; n--) s += bytes[rng() % 3];
    return s;
  };
  // Both ways of counting: the client's text as it is, and one whose CR
  // LFs were put in for its LFs.
  for (int trial = 0; trial < 6000; trial++) {
    bool inserted = trial % 2 == 1;
    std::string text = random_text(12);
    // Held as an open text holds it, with a gap at the last change.
    vardeln::gap_text held;
    held.assign(text);
    document_lines lines = vardeln::lines_of_document(held.whole(), inserted);
    for (int change = 0; change < 8; change++) {
      size_t from = rng() % (text.size() + 1);
      size_t to = from + rng() % (text.size() - from + 1);
      std::string with = random_text(4);
      text.replace(from, to - from, with);
      held.replace(from, to, with);
      vardeln::change_lines(lines, held.view(), from, to, from + with.size());
      ASSERT_EQ(starts_of(lines.starts),
                starts_of(vardeln::lines_of_document(text, inserted).starts))
          << "trial " << trial << ", change " << change;
      ASSERT_EQ(lines.text.str(), text);
    }
  }
}

// A client that sends LF lines, whose LFs the server holds as CR LF: a CR
// the client had before its LF is part of that one line break, as LSP
// counts the client's CR LF, never a second; a CR that no LF follows is
// one that clients count otherwise.
TEST(LspPositions, ACrBeforeALfOfAClientOfLfLines) {
  struct {
    std::string client;
    std::vector<size_t> starts;  // of the client's lines, in the text held
    const char* end_of_first;    // the position of the first line's end
    size_t ambiguous;            // the offset of an ambiguous CR held
  } cases[] = {
      {"b\r\nc\n", {0, 4, 7}, "0:1", std::string::npos},
      {"b\nc\n", {0, 3, 6}, "0:1", std::string::npos},
      {"b\r\r\nc", {0, 2, 5}, "0:1", 1},
      {"b\rc\n", {0, 2, 5}, "0:1", 1},
      {"b\r", {0, 2}, "0:1", 1},
  };
  for (const auto& c : cases) {
    std::string held = vardeln::with_crlf_lines(c.client);
    document_lines lines = vardeln::lines_of_document(held, true);
    EXPECT_EQ(starts_of(lines.starts), c.starts) << c.client;
    // The client's own lines, as LSP counts them, are as many.
    EXPECT_EQ(vardeln::lines_of_document(c.client).starts.size(), c.starts.size()) << c.client;
    size_t end = vardeln::offset_at(lines, {0, 99}, position_encoding::utf16);
    EXPECT_EQ(shown(position_at(lines, end, position_encoding::utf16)), c.end_of_first) << c.client;
    EXPECT_EQ(vardeln::ambiguous_cr(lines), c.ambiguous) << c.client;
  }
  // As a client of CR LF lines sends it, a CR before a CR LF is a line
  // break of its own, and one that clients count otherwise.
  document_lines lines = vardeln::lines_of_document("b\r\r\nc");
  EXPECT_EQ(starts_of(lines.starts), (std::vector<size_t>{0, 2, 4}));
  EXPECT_EQ(vardeln::ambiguous_cr(lines), 1u);
  EXPECT_EQ(vardeln::ambiguous_cr(vardeln::lines_of_document("b\r\nc\r\n")), std::string::npos);
}

}  // namespace
