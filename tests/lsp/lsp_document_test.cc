#include "lsp/lsp_document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "check/table_check.h"
#include "table/sort_table.h"
#include "test_util.h"

using vardeln::position_encoding;

namespace {

// The text after the edits, each made on the text as it was, as a client
// makes them.
std::string edited(const std::string& text, const std::vector<vardeln::text_edit>& edits,
                   position_encoding enc) {
  vardeln::document_lines lines = vardeln::lines_of_document(text);
  std::string out;
  size_t at = 0;
  for (const vardeln::text_edit& e : edits) {
    size_t from = offset_at(lines, e.range.start, enc), to = offset_at(lines, e.range.end, enc);
    EXPECT_LE(at, from) << "edits overlap or are out of order";
    out.append(text, at, from - at);
    out += e.text;
    at = to;
  }
  return out + text.substr(at);
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Over random tables, short and past the limit, with LF, CR LF and mixed
// line ends: the edits give vardeln's bytes exactly, or there are none where
// a rewrite refuses; the diagnostics are the check's findings, one for one.
TEST(LspDocument, EditsGiveTheSortedFormAndDiagnosticsTheFindings) {
  std::mt19937 rng(20261220);
  int formatted = 0;  // the trials whose edits were made
  for (int trial = 0; trial < 400; trial++) {
    std::string text = random_table(rng, rng() % 8 == 0 ? 500 + rng() % 30 : rng() % 12);
    if (trial % 3 == 1) text = with_crlf(text);
    if (trial % 5 == 0) text.pop_back();  // a last line without its newline
    position_encoding enc = trial % 2 ? position_encoding::utf8 : position_encoding::utf16;
    vardeln::check_result check = vardeln::check_table(text);
    vardeln::document_formatting f = vardeln::format_document(text, enc);
    bool refused = !check.has_table || !f.refused.empty();
    if (refused || check.findings.empty()) {
      EXPECT_TRUE(f.edits.empty()) << text;
    } else {
      EXPECT_EQ(edited(text, f.edits, enc), vardeln::sort_bytes(text, 0).text) << text;
      formatted++;
    }
    EXPECT_EQ(f.refused.empty(), check.has_table && check.elements <= 512 &&
                                     check.conflict_markers.empty() &&
                                     !vardeln::drops_content(check))
        << text;
    std::vector<vardeln::lsp_diagnostic> d = vardeln::diagnose(text, enc);
    if (!check.has_table) {
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(d[0].code, "not-a-table");
      continue;
    }
    ASSERT_EQ(d.size(), check.findings.size()) << text;
    bool lone_cr = false;
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) lone_cr = true;
    // A finding behind the last line is at the document's end.
    size_t lines = vardeln::lines_of_document(text).starts.size();
    for (size_t i = 0; i < d.size(); i++) {
      const vardeln::finding& want = check.findings[i];
      EXPECT_EQ(d[i].message, want.what);
      EXPECT_EQ(d[i].severity, vardeln::blocks_rewrite(want) ? 1 : 2) << want.what;
      if (!lone_cr) {
        EXPECT_EQ(d[i].range.start.line + 1, std::min(want.line, lines)) << want.what << "\n"
                                                                         << text;
      }
    }
  }
  EXPECT_GT(formatted, 60);
}

// An empty document is a new file: nothing to say and nothing to do.
TEST(LspDocument, AnEmptyDocumentIsLeftAlone) {
  EXPECT_TRUE(vardeln::diagnose("", position_encoding::utf16).empty());
  vardeln::document_formatting f = vardeln::format_document("", position_encoding::utf16);
  EXPECT_TRUE(f.edits.empty());
  EXPECT_EQ(f.refused, "");
}

}  // namespace

namespace {

// Far past the usual: 512 element lines in random order with 200 comment
// lines in front of each, some 100,000 lines, sorted by the edits exactly.
TEST(LspDocument, EditsForAHundredThousandLines) {
  std::mt19937 rng(512);
  std::string text = "@TABLE\r\n";
  for (int i = 0; i < 512; i++) {
    for (int c = 0; c < 200; c++) text += "; note " + std::to_string(c) + "\r\n";
    text += "k" + std::to_string(rng() % 100000) + " " + std::to_string(i) + "\r\n";
  }
  text += "; table 512 lines\r\n@END\r\n";
  for (position_encoding enc : {position_encoding::utf16, position_encoding::utf8}) {
    vardeln::document_formatting f = vardeln::format_document(text, enc);
    ASSERT_EQ(f.refused, "");
    EXPECT_EQ(edited(text, f.edits, enc), vardeln::sort_bytes(text, 0).text);
  }
}

}  // namespace

namespace {

std::string descending(int elements) {
  std::string text = "@TABLE\r\n";
  for (int i = elements; i > 0; i--) text += "k" + std::to_string(1000 + i) + "\r\n";
  return text + "; table " + std::to_string(elements) + " lines\r\n@END\r\n";
}

// A table within the limit shows every finding; past it, a kind's findings
// stop at as many as a table may hold lines, and one counts the rest, on
// the first of them.
TEST(LspDocument, FindingsOfAKindStopAtTheLimit) {
  EXPECT_EQ(vardeln::diagnose(descending(512), position_encoding::utf16).size(), 511u);
  std::vector<vardeln::lsp_diagnostic> d =
      vardeln::diagnose(descending(600), position_encoding::utf16);
  ASSERT_EQ(d.size(), 512u + 1 + 1);
  EXPECT_EQ(d[511].message, "key 'k1088' sorts before 'k1089', the key above it");
  EXPECT_EQ(d[512].code, "limit");
  EXPECT_EQ(d[513].code, "order");
  EXPECT_EQ(d[513].severity, 2);
  EXPECT_EQ(d[513].message, "87 more keys out of order");
  EXPECT_EQ(d[513].range.start.line, 514u);
  EXPECT_EQ(d[513].range.end.character, 5u);
}

}  // namespace
