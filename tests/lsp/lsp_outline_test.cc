// The outline, the folds and the hovers of a table, as exact JSON.
#include "lsp/lsp_outline.h"

#include <gtest/gtest.h>

#include <string>

using vardeln::position_encoding;

namespace {

const std::string TABLE =
    "; opcodes\r\n; more\r\n@TABLE\r\nmov 1\r\n; the add family\r\n;  two\r\nadd 2\r\nadd 3\r\n"
    "; table 3 lines\r\n@END\r\n";

std::string range(int l1, int c1, int l2, int c2) {
  return "{\"start\":{\"line\":" + std::to_string(l1) + ",\"character\":" + std::to_string(c1) +
         "},\"end\":{\"line\":" + std::to_string(l2) + ",\"character\":" + std::to_string(c2) +
         "}}";
}

// Each key a symbol of kind Key, its comments its detail; a client without
// the tree gets each with its place.
TEST(LspOutline, Symbols) {
  EXPECT_EQ(vardeln::document_symbols_json(TABLE, "file:///t.tbl", true, position_encoding::utf16),
            "[{\"name\":\"mov\",\"kind\":20,\"detail\":\"\",\"range\":" + range(3, 0, 3, 5) +
                ",\"selectionRange\":" + range(3, 0, 3, 3) +
                "},{\"name\":\"add\",\"kind\":20,\"detail\":\"the add family / two\",\"range\":" +
                range(4, 0, 6, 5) + ",\"selectionRange\":" + range(6, 0, 6, 3) +
                "},{\"name\":\"add\",\"kind\":20,\"detail\":\"\",\"range\":" + range(7, 0, 7, 5) +
                ",\"selectionRange\":" + range(7, 0, 7, 3) + "}]");
  EXPECT_EQ(vardeln::document_symbols_json("@TABLE\nx\xf0\x9f\x98\x80 1\n<<<<<<< ours\n; c\n",
                                           "file:///t.tbl", false, position_encoding::utf16),
            "[{\"name\":\"x\xf0\x9f\x98\x80\",\"kind\":20,\"location\":{\"uri\":\"file:///t.tbl\","
            "\"range\":" +
                range(1, 0, 1, 5) + "}}]");
  EXPECT_EQ(vardeln::document_symbols_json("no table\n", "u", true, position_encoding::utf16),
            "[]");
}

// The preamble, each run of two comment lines or more, and the body, to the
// end marker or, without one, to the last line.
TEST(LspOutline, Folds) {
  EXPECT_EQ(vardeln::folding_ranges_json(TABLE),
            "[{\"startLine\":0,\"endLine\":1},{\"startLine\":4,\"endLine\":5,\"kind\":\"comment\"},"
            "{\"startLine\":2,\"endLine\":9,\"kind\":\"region\"}]");
  EXPECT_EQ(vardeln::folding_ranges_json("@TABLE\r\na 1\r\n; one\r\nb 2"),
            "[{\"startLine\":0,\"endLine\":3,\"kind\":\"region\"}]");
  EXPECT_EQ(vardeln::folding_ranges_json("; only\r\n; comments\r\n"), "[]");
}

TEST(LspOutline, Hovers) {
  auto hover = [](const std::string& text, uint32_t line, uint32_t character) {
    return vardeln::hover_json(text, {line, character}, position_encoding::utf16);
  };
  auto says = [](const std::string& value, const std::string& r) {
    return "{\"contents\":{\"kind\":\"plaintext\",\"value\":\"" + value + "\"},\"range\":" + r +
           "}";
  };
  EXPECT_EQ(hover(TABLE, 6, 1),
            says("key 'add': 2 element lines have it; sorted, it is on line 6", range(6, 0, 6, 3)));
  EXPECT_EQ(hover(TABLE, 7, 3),  // at the key's end
            says("key 'add': 2 element lines have it; sorted, it is on line 7", range(7, 0, 7, 3)));
  EXPECT_EQ(hover(TABLE, 3, 0),
            says("key 'mov': 1 element line has it; sorted, it is on line 8", range(3, 0, 3, 3)));
  EXPECT_EQ(hover("@TABLE\r\na 1\r\nb 2\r\n; table 2 lines\r\n@END\r\n", 2, 0),
            says("key 'b': 1 element line has it; it is where sorting puts it", range(2, 0, 2, 1)));
  // Off a key: a comment, the value, the preamble.
  EXPECT_EQ(hover(TABLE, 4, 2), "null");
  EXPECT_EQ(hover(TABLE, 3, 4), "null");
  EXPECT_EQ(hover(TABLE, 0, 0), "null");
  // A table that a rewrite refuses has no sorted place to tell.
  EXPECT_EQ(hover("@TABLE\r\nb 1\r\n<<<<<<< ours\r\na 2\r\n", 1, 0),
            says("key 'b': 1 element line has it", range(1, 0, 1, 1)));
}

// The keys of a table that hold a query, in either case; every key for none.
TEST(LspOutline, WorkspaceSymbols) {
  std::string out = "[";
  EXPECT_EQ(
      vardeln::put_workspace_symbols(out, vardeln::keys_of_table(TABLE, position_encoding::utf16),
                                     "file:///t.tbl", "DD", 10),
      2u);
  EXPECT_EQ(
      out + "]",
      "[{\"name\":\"add\",\"kind\":20,\"location\":{\"uri\":\"file:///t.tbl\",\"range\":" +
          range(6, 0, 6, 3) +
          "}},{\"name\":\"add\",\"kind\":20,\"location\":{\"uri\":\"file:///t.tbl\",\"range\":" +
          range(7, 0, 7, 3) + "}}]");
  // Room for one more, after those.
  EXPECT_EQ(
      vardeln::put_workspace_symbols(out, vardeln::keys_of_table(TABLE, position_encoding::utf16),
                                     "file:///u.tbl", "", 1),
      1u);
  EXPECT_EQ(out.substr(out.rfind(",{")),
            ",{\"name\":\"mov\",\"kind\":20,\"location\":{\"uri\":"
            "\"file:///u.tbl\",\"range\":" +
                range(3, 0, 3, 3) + "}}");
  // A query as a user types it, in any case, against keys in any case.
  struct {
    const char* query;
    size_t found;
  } queries[] = {{"mov", 2}, {"MOV", 2}, {"Mov", 2}, {"oV", 2}, {"x", 1}, {"X", 1}, {"movy", 0}};
  const std::string keys = "@TABLE\r\nmov 1\r\nMOVX 2\r\n; table 2 lines\r\n@END\r\n";
  for (const auto& q : queries) {
    std::string found = "[";
    EXPECT_EQ(vardeln::put_workspace_symbols(found,
                                             vardeln::keys_of_table(keys, position_encoding::utf16),
                                             "file:///k.tbl", q.query, 10),
              q.found)
        << q.query;
  }
}

}  // namespace
