#include "lsp/lsp_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_server.h"

namespace {

// What each kind of message reads as.
TEST(LspMessages, KindsAndIds) {
  struct {
    const char* body;
    bool ok;
    int kind;
    const char* id;
  } cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":-3,\"method\":\"shutdown\"}", true,
       vardeln::lsp_message::request, "-3"},
      {"{\"jsonrpc\":\"2.0\",\"id\":18446744073709551615,\"method\":\"shutdown\"}", true,
       vardeln::lsp_message::request, "18446744073709551615"},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"\\u00e9\",\"method\":\"shutdown\"}", true,
       vardeln::lsp_message::request, "\"\xc3\xa9\""},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"initialized\",\"params\":null}", true,
       vardeln::lsp_message::notification, "null"},
      {"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":1,\"message\":\"\"}}", true,
       vardeln::lsp_message::response, "null"},
      {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"shutdown\"}", false,
       vardeln::lsp_message::request, "null"},
      {"{\"jsonrpc\":\"1.0\",\"id\":2,\"method\":\"shutdown\"}", false,
       vardeln::lsp_message::request, "2"},
      // A change must say its text; a change of the whole text has no range.
      {"{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{"
       "\"textDocument\":{\"uri\":\"file:///t.tbl\",\"version\":2},"
       "\"contentChanges\":[{\"text\":\"a\"},{\"range\":{\"start\":{\"line\":0,"
       "\"character\":0},\"end\":{\"line\":0,\"character\":1}}}]}}",
       false, vardeln::lsp_message::notification, "null"},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{"
       "\"textDocument\":{\"uri\":\"file:///t.tbl\",\"version\":2},"
       "\"contentChanges\":[{\"text\":\"a\"}]}}",
       true, vardeln::lsp_message::notification, "null"},
  };
  for (const auto& c : cases) {
    vardeln::lsp_message m;
    vardeln::lsp_error e;
    EXPECT_EQ(vardeln::parse_message(c.body, vardeln::params_of_method, &m, &e), c.ok)
        << c.body << ": " << e.message;
    EXPECT_EQ(static_cast<int>(m.kind), c.kind) << c.body;
    EXPECT_EQ(m.id, c.id) << c.body;
  }
}

}  // namespace

// An escaped surrogate without its pair is valid JSON: the message is
// served, and the text holds U+FFFD there; a pair is its character.
TEST(LspMessages, LoneSurrogateEscapes) {
  struct {
    const char* text;  // as escaped in the message
    std::string held;
  } cases[] = {
      {"a\\ud800b",
       "a\xef\xbf\xbd"
       "b"},
      {"\\uDFFF", "\xef\xbf\xbd"},
      // Hex digits of either case, the ends of their ranges too.
      {"\\uda0f", "\xef\xbf\xbd"},
      {"\\ud9a0", "\xef\xbf\xbd"},
      {"\\uDA0F\\udc0a", "\xf2\x93\xb0\x8a"},
      {"\\ud800\\ud800", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
      // The pairs at both ends of the range.
      {"\\ud800\\udc00", "\xf0\x90\x80\x80"},
      {"\\udbff\\udfff", "\xf4\x8f\xbf\xbf"},
      {"\\ud83dx\\ude00", "\xef\xbf\xbdx\xef\xbf\xbd"},
      // A backslash escaped before "ud800" is a backslash.
      {"\\\\ud800", "\\ud800"},
      {"\\\"\\ud800", "\"\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    std::string body = std::string(
                           "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{"
                           "\"textDocument\":{\"uri\":\"file:///t.tbl\",\"languageId\":\"vardeln\","
                           "\"version\":1,\"text\":\"") +
                       c.text + "\"}}}";
    vardeln::lsp_message m;
    vardeln::lsp_error e;
    EXPECT_TRUE(vardeln::parse_message(body, vardeln::params_of_method, &m, &e))
        << c.text << ": " << e.message;
    EXPECT_EQ(std::get<vardeln::did_open_params>(m.params).text, c.held) << c.text;
  }
  // Outside a string, \u is no escape, and the JSON is still not valid.
  vardeln::lsp_message m;
  vardeln::lsp_error e;
  EXPECT_FALSE(vardeln::parse_message("{\"a\":1,\\ud800}", vardeln::params_of_method, &m, &e));
}
