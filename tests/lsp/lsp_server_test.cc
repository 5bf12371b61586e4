#include "lsp/lsp_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "lsp_test_util.h"
#include "table/sort_table.h"
#include "test_util.h"

namespace {

using strings = std::vector<std::string>;

// The document that did_change writes to and that published names unless told otherwise. A test
// with several documents has to pass its own URIs to published.
const std::string URI = "file:///w/t.tbl";

// The result is spliced in as raw JSON: a string result would need its own quotes, and "null" and
// "[]" go in as they are.
std::string reply(int id, const std::string& result) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"result\":" + result + "}";
}

// The id is raw JSON text, not a number, so that "null" can stand where the server could read no
// id. The message is put between quotes without escaping, so a message with a double quote or a
// backslash in it would have to come escaped.
std::string error(const std::string& id, int code, const std::string& message) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":{\"code\":" + std::to_string(code) +
         ",\"message\":\"" + message + "\"}}";
}

// The id is fixed at 1, so it fits only a session whose initialize request has id 1. A capability
// added to the server, or moved within its reply, has to be added here at the same place, or
// nearly every test that compares the first message fails.
std::string initialized_reply(const std::string& encoding) {
  return reply(1, "{\"capabilities\":{\"positionEncoding\":\"" + encoding +
                      "\",\"textDocumentSync\":{\"openClose\":true,\"change\":2,\"save\":{"
                      "\"includeText\":false}},\"documentFormattingProvider\":true,"
                      "\"codeActionProvider\":{\"codeActionKinds\":[\"quickfix\"]},"
                      "\"documentSymbolProvider\":true,\"foldingRangeProvider\":true,"
                      "\"hoverProvider\":true,\"workspaceSymbolProvider\":true},\"serverInfo\":{"
                      "\"name\":\"vardeln-fmt\",\"version\":\"" VARDELN_VERSION "\"}}");
}

const std::string INITIALIZED = initialized_reply("utf-16");

// Severity is the protocol's number: 1 is an error, 2 a warning. In these tests the errors are the
// findings that block a rewrite, so the number decides more than a colour in the editor. Neither
// code nor message is escaped, which works because the server's messages quote keys with single
// quotes.
std::string diagnostic(const std::string& range, int severity, const std::string& code,
                       const std::string& message) {
  return "{\"range\":" + range + ",\"severity\":" + std::to_string(severity) + ",\"code\":\"" +
         code + "\",\"source\":\"vardeln-fmt\",\"message\":\"" + message + "\"}";
}

// One push carries the full list for a document and replaces what the client showed before, so an
// expected list must name every finding still standing, in the order the server gives them. An
// empty list is how marks are cleared, and is not the same as no push at all.
std::string published(int version, const strings& diagnostics, const std::string& uri = URI) {
  std::string list;
  for (const std::string& d : diagnostics) list += (list.empty() ? "" : ",") + d;
  return "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{"
         "\"uri\":\"" +
         uri + "\",\"version\":" + std::to_string(version) + ",\"diagnostics\":[" + list + "]}}";
}

// Id 90 keeps the shutdown reply apart from the low ids that the tests give their own requests.
const std::string SHUTDOWN = request(90, "shutdown", "null");
const std::string SHUT_DOWN = reply(90, "null");
const std::string EXIT = notification("exit");

// The lifecycle: initialize first, shutdown then exit, and the status says
// whether the client shut the server down before it went.
TEST(LspServer, Lifecycle) {
  struct {
    const char* what;
    strings bodies, sent;
    int status;
  } cases[] = {
      {"shut down",
       {initialize(), notification("initialized"), SHUTDOWN, EXIT},
       {INITIALIZED, SHUT_DOWN},
       0},
      {"exit without shutdown", {initialize(), EXIT}, {INITIALIZED}, 1},
      {"the client gone", {initialize()}, {INITIALIZED}, 1},
      {"gone after shutdown", {initialize(), SHUTDOWN}, {INITIALIZED, SHUT_DOWN}, 0},
      {"exit at once", {EXIT}, {}, 1},
      {"nothing read after exit",
       {initialize(), SHUTDOWN, EXIT, request(7, "shutdown")},
       {INITIALIZED, SHUT_DOWN},
       0},
      {"a request before initialize",
       {request(5, "shutdown"), did_open(URI, "@TABLE\n"), initialize(), SHUTDOWN, EXIT},
       {error("5", -32002, "not initialized: initialize comes first"), INITIALIZED, SHUT_DOWN},
       0},
      {"a request before initialize, with params it cannot read",
       {request(6, "textDocument/formatting", "{\"textDocument\":7}"), initialize(), SHUTDOWN,
        EXIT},
       {error("6", -32002, "not initialized: initialize comes first"), INITIALIZED, SHUT_DOWN},
       0},
      {"initialize twice",
       {initialize(), initialize()},
       {INITIALIZED, error("1", -32600, "initialized already")},
       1},
      {"a request after shutdown",
       {initialize(), SHUTDOWN, request(3, "textDocument/formatting", document(URI)),
        did_open(URI, "x"), EXIT},
       {INITIALIZED, SHUT_DOWN, error("3", -32600, "shut down: only exit follows shutdown")},
       0},
      {"string ids",
       {"{\"jsonrpc\":\"2.0\",\"id\":\"a\\\"b\",\"method\":\"initialize\",\"params\":{}}"},
       {"{\"jsonrpc\":\"2.0\",\"id\":\"a\\\"b\"" + INITIALIZED.substr(23)},
       1},
  };
  for (const auto& c : cases) {
    lsp_session s = serve(c.bodies);
    EXPECT_EQ(s.sent, c.sent) << c.what;
    EXPECT_EQ(s.status, c.status) << c.what;
    EXPECT_EQ(s.err, "") << c.what;
  }
}

// UTF-16 unless the client can count in UTF-8.
TEST(LspServer, PositionEncodingIsAgreed) {
  // The client's order does not matter for an encoding the server lacks: utf-32 is passed over and
  // utf-8 behind it taken. A capability of the wrong type, a string for the list or an array for
  // the object, counts as not given and falls back to utf-16; it is no error.
  struct {
    const char* capabilities;
    const char* encoding;
  } cases[] = {
      {"{}", "utf-16"},
      {"{\"general\":{\"positionEncodings\":[\"utf-16\"]}}", "utf-16"},
      {"{\"general\":{\"positionEncodings\":[\"utf-32\",\"utf-8\"]}}", "utf-8"},
      {"{\"general\":{\"positionEncodings\":\"utf-8\"}}", "utf-16"},
      {"{\"general\":[]}", "utf-16"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(serve({initialize(c.capabilities)}).sent, strings{initialized_reply(c.encoding)})
        << c.capabilities;
}

// A key out of order is marked on the key (the CR that the client breaks
// the line at, inside the key, and the byte after it), a CR on itself, the
// rest on their lines; errors block a rewrite,
// warnings are what it mends.
TEST(LspServer, DiagnosticsAreTheFindingsOfCheck) {
  std::string table = "@TABLE\r\nmov 1\r\nadd\r2\r\n; table 3 lines\r\n@END\r\n";
  lsp_session s = serve({initialize(), did_open(URI, table)});
  ASSERT_EQ(s.sent.size(), 2u);
  EXPECT_EQ(s.sent[1],
            published(1, {diagnostic(range_json(2, 3, 3, 0), 1, "dropped",
                                     "a carriage return inside the line would be dropped"),
                          diagnostic(range_json(2, 0, 3, 1), 2, "order",
                                     "key 'add2' sorts before 'mov', the key above it"),
                          diagnostic(range_json(4, 0, 4, 15), 2, "form",
                                     "the count line says 3, the table has 2")}));
  // In UTF-8 and UTF-16: a key of "a", then U+1F600, two units and four bytes.
  std::string lf = "@TABLE\nzz 1\n a\xf0\x9f\x98\x80 2\n";
  strings lf_findings = {
      diagnostic(range_json(0, 0, 0, 6), 2, "form", "line ends are not CR LF (3 lines)"),
      diagnostic(range_json(2, 1, 2, 4), 2, "order",
                 "key 'a\xf0\x9f\x98\x80' sorts before 'zz', the key above it"),
      diagnostic(range_json(3, 0, 3, 0), 2, "form", "no count line '; table 2 lines'"),
      diagnostic(range_json(3, 0, 3, 0), 2, "form", "no end marker line '@END'")};
  EXPECT_EQ(serve({initialize(), did_open(URI, lf)}).sent[1], published(1, lf_findings));
  lf_findings[1] = diagnostic(range_json(2, 1, 2, 6), 2, "order",
                              "key 'a\xf0\x9f\x98\x80' sorts before 'zz', the key above it");
  EXPECT_EQ(
      serve({initialize("{\"general\":{\"positionEncodings\":[\"utf-8\"]}}"), did_open(URI, lf)})
          .sent[1],
      published(1, lf_findings));
}

// Each text is made so that only the finding under test comes up: where there is a table with a
// count line, the count is right and the keys are in order. A second finding in a list would mean
// that the checks no longer keep apart.
TEST(LspServer, DiagnosticsOfWhatBlocksARewrite) {
  std::string big = "@TABLE\r\n";
  for (int i = 0; i < 513; i++) big += "k" + std::to_string(1000 + i) + "\r\n";
  big += "; table 513 lines\r\n@END\r\n";
  // Conflict markers are marked one by one and are not element lines: the count of 2 is right for
  // "a 1" and "b 2" between them. Lines after the end marker get one finding, on the first of
  // them. Without a start marker nothing else is checked, so the note that ends in LF alone gets
  // no finding about line ends. The byte order mark is one UTF-16 unit, hence 1 + 6 = 7 for its
  // line. An empty document has no findings, though it has no table.
  struct {
    const char* what;
    std::string text;
    strings diagnostics;
  } cases[] = {
      {"conflict markers",
       crlf("@TABLE|<<<<<<< ours|a 1|=======|b 2|>>>>>>> theirs|; table 2 lines|@END|"),
       {diagnostic(range_json(1, 0, 1, 12), 1, "conflict", "a merge conflict marker"),
        diagnostic(range_json(3, 0, 3, 7), 1, "conflict", "a merge conflict marker"),
        diagnostic(range_json(5, 0, 5, 14), 1, "conflict", "a merge conflict marker")}},
      {"lines after the end marker",
       crlf("@TABLE|a|; table 1 lines|@END|tail|"),
       {diagnostic(range_json(4, 0, 4, 4), 1, "dropped",
                   "the lines after the end marker line would be dropped")}},
      {"more than 512",
       big,
       {diagnostic(range_json(513, 0, 513, 5), 1, "limit", "more than 512 element lines (513)")}},
      {"no table",
       "; just a note\n",
       {diagnostic(range_json(0, 0, 0, 13), 1, "not-a-table",
                   "no start marker line (@TABLE); not a table")}},
      {"a byte order mark",
       "\xef\xbb\xbf@TABLE\r\n",
       {diagnostic(range_json(0, 0, 0, 7), 1, "not-a-table",
                   "begins with a UTF-8 byte order mark; a start marker behind it is not seen")}},
      {"empty", "", {}},
      {"sorted", crlf("@TABLE|a|b|; table 2 lines|@END|"), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(serve({initialize(), did_open(URI, c.text)}).sent[1], published(1, c.diagnostics))
        << c.what;
}

// The changes go in as raw JSON, already joined with commas, so that one notification can carry
// several. The document is always URI, which a test may leave unopened on purpose.
std::string did_change(int version, const std::string& changes) {
  return notification("textDocument/didChange", "{\"textDocument\":{\"uri\":\"" + URI +
                                                    "\",\"version\":" + std::to_string(version) +
                                                    "},\"contentChanges\":[" + changes + "]}");
}

// The text is escaped here, unlike in the builders of expected messages, since changes hold line
// breaks.
std::string change(const std::string& range, const std::string& text) {
  return "{\"range\":" + range + ",\"text\":" + vardeln::json_string(text) + "}";
}

// Changes are applied in order, each to the text that the one before left,
// their ranges counted in the agreed units; a change without a range is the
// whole text.
TEST(LspServer, ChangesAreAppliedInOrder) {
  const std::string smile = "\xf0\x9f\x98\x80";  // two UTF-16 units
  // The emoji takes units 0 and 1 of its line, so the letter after it is at 2 to 3. A server that
  // counted bytes or code points would change the wrong place, and the keys in the findings would
  // show it.
  std::string table = crlf("@TABLE|" + smile + "b 1|" + smile + "c 2|; table 2 lines|@END|");
  strings bodies = {initialize(), did_open(URI, table),
                    did_change(2, change(range_json(2, 2, 2, 3), "a") + "," +
                                      change(range_json(1, 2, 1, 2), "x")),
                    did_change(3, change(range_json(1, 2, 1, 3), "")),
                    did_change(4, "{\"text\":\"@TABLE\\nb\\na\\n\"}")};
  lsp_session s = serve(bodies);
  // Five messages: the initialize reply, one push for the opening and one for each didChange. The
  // two changes of version 2 share a push, so the text between them is never reported.
  ASSERT_EQ(s.sent.size(), 5u);
  EXPECT_EQ(s.sent[1], published(1, {}));
  EXPECT_EQ(s.sent[2], published(2, {diagnostic(range_json(2, 0, 2, 3), 2, "order",
                                                "key '" + smile + "a' sorts before '" + smile +
                                                    "xb', the key above it")}));
  EXPECT_EQ(s.sent[3], published(3, {diagnostic(range_json(2, 0, 2, 3), 2, "order",
                                                "key '" + smile + "a' sorts before '" + smile +
                                                    "b', the key above it")}));
  EXPECT_EQ(
      s.sent[4],
      published(4,
                {diagnostic(range_json(0, 0, 0, 6), 2, "form", "line ends are not CR LF (3 lines)"),
                 diagnostic(range_json(2, 0, 2, 1), 2, "order",
                            "key 'a' sorts before 'b', the key above it"),
                 diagnostic(range_json(3, 0, 3, 0), 2, "form", "no count line '; table 2 lines'"),
                 diagnostic(range_json(3, 0, 3, 0), 2, "form", "no end marker line '@END'")}));
}

// A range whose end comes before its start is the range in order.
TEST(LspServer, AReversedRangeIsTakenInOrder) {
  std::string table = crlf("@TABLE|b 1|c 2|; table 2 lines|@END|");
  auto session = [&](const std::string& range) {
    return serve({initialize(), did_open(URI, table), did_change(2, change(range, "a"))}).sent;
  };
  strings in_order = session(range_json(2, 0, 2, 1));
  ASSERT_EQ(in_order.size(), 3u);
  EXPECT_EQ(in_order[2], published(2, {diagnostic(range_json(2, 0, 2, 1), 2, "order",
                                                  "key 'a' sorts before 'b', the key above it")}));
  EXPECT_EQ(session(range_json(2, 1, 2, 0)), in_order);
}

// An expected text edit. Its field is newText, where a change from the client has text, and an
// empty text deletes the range.
std::string edit(const std::string& range, const std::string& text) {
  return "{\"range\":" + range + ",\"newText\":" + vardeln::json_string(text) + "}";
}

// A client that takes code action literals, as Neovim, eglot and ALE do.
const std::string TAKES_ACTIONS =
    "{\"textDocument\":{\"codeAction\":{\"codeActionLiteralSupport\":{\"codeActionKind\":{"
    "\"valueSet\":[\"quickfix\"]}}}}}";

// Formatting gives the changed lines of vardeln's bytes; a code action on an
// order finding gives the same edits.
TEST(LspServer, FormattingAndTheCodeAction) {
  std::string table = crlf("; head|@TABLE|mov 1|add 2|; table 2 lines|@END|");
  std::string edits = "[" + edit(range_json(2, 0, 3, 0), "") + "," +
                      edit(range_json(4, 0, 4, 0), "mov 1\r\n") + "]";
  std::string order = diagnostic(range_json(3, 0, 3, 3), 2, "order",
                                 "key 'add' sorts before 'mov', the key above it");
  auto code_action = [](int id, int line) {
    return request(id, "textDocument/codeAction",
                   "{\"textDocument\":{\"uri\":\"" + URI + "\"},\"range\":" +
                       range_json(line, 0, line, 0) + ",\"context\":{\"diagnostics\":[]}}");
  };
  lsp_session s = serve(
      {initialize(TAKES_ACTIONS), did_open(URI, table),
       request(2, "textDocument/formatting",
               "{\"textDocument\":{\"uri\":\"" + URI +
                   "\"},\"options\":{\"tabSize\":8,\"insertSpaces\":true}}"),
       code_action(3, 3), code_action(4, 1),
       request(5, "textDocument/codeAction",
               "{\"textDocument\":{\"uri\":\"" + URI + "\"},\"range\":" + range_json(3, 0, 3, 0) +
                   ",\"context\":{\"diagnostics\":[],\"only\":[\"source.organizeImports\"]}}"),
       // The empty kind is the parent of every kind.
       request(6, "textDocument/codeAction",
               "{\"textDocument\":{\"uri\":\"" + URI + "\"},\"range\":" + range_json(3, 0, 3, 0) +
                   ",\"context\":{\"diagnostics\":[],\"only\":[\"\"]}}")});
  // Requests 3 and 6 give the same action, as the filter of the empty kind lets quickfix through,
  // while 5 asks for another kind and gets nothing. The edits inside the action are the very
  // string that formatting replies with, so the two cannot drift apart unseen.
  EXPECT_EQ(s.sent, (strings{INITIALIZED, published(1, {order}), reply(2, edits),
                             reply(3,
                                   "[{\"title\":\"Sort the table\",\"kind\":\"quickfix\","
                                   "\"diagnostics\":[" +
                                       order + "],\"isPreferred\":true,\"edit\":{\"changes\":{\"" +
                                       URI + "\":" + edits + "}}}]"),
                             reply(4, "[]"), reply(5, "[]"),
                             reply(6,
                                   "[{\"title\":\"Sort the table\",\"kind\":\"quickfix\","
                                   "\"diagnostics\":[" +
                                       order + "],\"isPreferred\":true,\"edit\":{\"changes\":{\"" +
                                       URI + "\":" + edits + "}}}]")}));
  EXPECT_EQ(s.err, "");
  // A client that takes Command[] alone gets none: the server has no
  // command, and formatting does the same.
  lsp_session plain = serve({initialize(), did_open(URI, table), code_action(3, 3)});
  ASSERT_EQ(plain.sent.size(), 3u);
  EXPECT_EQ(plain.sent[2], reply(3, "[]"));
}

// Where a rewrite would refuse, formatting changes nothing and says why
// beside the findings, and there is no code action.
TEST(LspServer, RefusedFormattingSaysWhy) {
  std::string table = crlf("@TABLE|b 2|a 1|; table 2 lines|@END|tail|");
  strings findings = {
      diagnostic(range_json(2, 0, 2, 1), 2, "order", "key 'a' sorts before 'b', the key above it"),
      diagnostic(range_json(5, 0, 5, 4), 1, "dropped",
                 "the lines after the end marker line would be dropped")};
  // A push replaces the earlier list, so the refusal is added to the findings and all are sent
  // again. Sent alone it would wipe the marks that tell the user what to mend.
  strings with_reason = findings;
  with_reason.push_back(diagnostic(range_json(5, 0, 5, 4), 1, "refused",
                                   "sorting would drop lines (--check names them); left as it "
                                   "is, --force rewrites it all the same"));
  lsp_session s = serve(
      {initialize(), did_open(URI, table), request(2, "textDocument/formatting", document(URI)),
       request(3, "textDocument/codeAction",
               "{\"textDocument\":{\"uri\":\"" + URI + "\"},\"range\":" + range_json(2, 0, 2, 0) +
                   ",\"context\":{\"diagnostics\":[]}}"),
       did_open("file:///n.tbl", "no table\n"),
       request(4, "textDocument/formatting", document("file:///n.tbl"))});
  EXPECT_EQ(s.sent, (strings{INITIALIZED, published(1, findings), published(1, with_reason),
                             reply(2, "[]"), reply(3, "[]"),
                             published(1,
                                       {diagnostic(range_json(0, 0, 0, 8), 1, "not-a-table",
                                                   "no start marker line (@TABLE); not a table")},
                                       "file:///n.tbl"),
                             reply(4, "[]")}));
}

// The refusal sits on the first finding that blocks the rewrite.
TEST(LspServer, RefusalSitsOnTheFirstBlockingFinding) {
  std::string table = crlf("@TABLE|b 2|a 1|; orphan|; table 2 lines|@END|tail|");
  lsp_session s = serve(
      {initialize(), did_open(URI, table), request(2, "textDocument/formatting", document(URI))});
  ASSERT_EQ(s.sent.size(), 4u);
  EXPECT_EQ(
      s.sent[2],
      published(1, {diagnostic(range_json(2, 0, 2, 1), 2, "order",
                               "key 'a' sorts before 'b', the key above it"),
                    diagnostic(range_json(3, 0, 3, 8), 1, "dropped",
                               "a comment line after the last element line would be dropped"),
                    diagnostic(range_json(6, 0, 6, 4), 1, "dropped",
                               "the lines after the end marker line would be dropped"),
                    diagnostic(range_json(3, 0, 3, 8), 1, "refused",
                               "sorting would drop lines (--check names them); left as it is, "
                               "--force rewrites it all the same")}));
  EXPECT_EQ(s.sent[3], reply(2, "[]"));
}

// Several documents at once, each its own; a closed one is cleared and
// gone, and a request for a document not open is an error.
TEST(LspServer, DocumentsOpenAndClose) {
  std::string sorted = crlf("@TABLE|a|; table 1 lines|@END|");
  std::string unsorted = crlf("@TABLE|b|a|; table 2 lines|@END|");
  std::string order =
      diagnostic(range_json(2, 0, 2, 1), 2, "order", "key 'a' sorts before 'b', the key above it");
  // The second document opens at version 7, so a version kept per server and not per document
  // would show. The last two messages name documents that are not open: the first was closed
  // already, and URI was never opened.
  lsp_session s = serve({initialize(), did_open("file:///a.tbl", sorted),
                         did_open("file:///b.tbl", unsorted, 7),
                         notification("textDocument/didSave", document("file:///a.tbl")),
                         notification("textDocument/didClose", document("file:///a.tbl")),
                         request(2, "textDocument/formatting", document("file:///a.tbl")),
                         request(3, "textDocument/formatting", document("file:///b.tbl")),
                         notification("textDocument/didClose", document("file:///a.tbl")),
                         did_change(2, "{\"text\":\"x\"}")});
  // Closing pushes an empty list even for a document that had no findings, and saving pushes
  // nothing. The request for the closed document is an error under its own id, while the other
  // document can still be formatted.
  EXPECT_EQ(s.sent,
            (strings{INITIALIZED, published(1, {}, "file:///a.tbl"),
                     published(7, {order}, "file:///b.tbl"), published(1, {}, "file:///a.tbl"),
                     error("2", -32602, "not an open document: file:///a.tbl"),
                     reply(3, "[" + edit(range_json(1, 0, 2, 0), "") + "," +
                                  edit(range_json(3, 0, 3, 0), "b\r\n") + "]")}));
  // A notification has no id to answer, so one that names a document not open goes to standard
  // error, and nothing is sent for it.
  EXPECT_EQ(s.err,
            "vardeln-fmt: --lsp: textDocument/didClose of a document not open: file:///a.tbl\n"
            "vardeln-fmt: --lsp: textDocument/didChange of a document not open: " +
                URI + "\n");
}

// What is not a message is answered where it can be, and the server goes
// on; unknown notifications and the client's responses are passed over.
TEST(LspServer, BadInputIsAnsweredAndSurvived) {
  std::string init = vardeln::framed(initialize());
  auto raw = [](const std::string& body) { return vardeln::framed(body); };
  std::string shutdown = raw(SHUTDOWN);
  // Most cases send no initialize and still get the error for their shape, not the one for coming
  // too early: the form of a message is checked before the lifecycle. An id that can be read is
  // given back, otherwise it is null. Byte offsets count within the body, so the text cut off
  // after 11 bytes fails at 11. With a length of 5 the body read is the first five bytes of the
  // shutdown request; the rest of it is skipped, and the initialize behind it is answered.
  struct {
    const char* what;
    std::string input;
    strings sent;
  } cases[] = {
      {"not JSON",
       raw("{\"jsonrpc\":"),
       {error("null", -32700, "not JSON, at byte 11: Invalid value.")}},
      {"not UTF-8",
       raw("{\"jsonrpc\":\"2.0\",\"method\":\"\xff\"}"),
       {error("null", -32700, "not JSON, at byte 27: Invalid encoding in string.")}},
      {"trailing bytes",
       raw("{} {}"),
       {error("null", -32700,
              "not JSON, at byte 3: The document root must not be followed by other values.")}},
      {"an array", raw("[]"), {error("null", -32600, "a message is a JSON object")}},
      {"no jsonrpc",
       raw("{\"id\":4,\"method\":\"shutdown\"}"),
       {error("4", -32600, "not a JSON-RPC 2.0 message")}},
      {"an id of the wrong kind",
       raw("{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"shutdown\"}"),
       {error("null", -32600, "an id is an integer or a string")}},
      {"no method",
       raw("{\"jsonrpc\":\"2.0\",\"id\":4}"),
       {error("4", -32600, "a request without a method")}},
      {"a method that is no string",
       raw("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":4}"),
       {error("4", -32600, "a method is a string")}},
      {"params of the wrong kind",
       raw(request(4, "shutdown", "3")),
       {error("4", -32600, "params are an object or an array")}},
      {"an unknown method",
       init + raw(request(4, "textDocument/rename", document(URI))),
       {INITIALIZED, error("4", -32601, "unknown method: textDocument/rename")}},
      {"a request's params of the wrong shape",
       init + raw(request(4, "textDocument/formatting", "{\"textDocument\":{\"uri\":4}}")),
       {INITIALIZED,
        error("4", -32602, "wrong params for textDocument/formatting: textDocument.uri")}},
      {"a range of the wrong shape",
       init + raw(request(4, "textDocument/codeAction",
                          "{\"textDocument\":{\"uri\":\"x\"},\"range\":{\"start\":{\"line\":-1,"
                          "\"character\":0},\"end\":{\"line\":0,\"character\":0}}}")),
       {INITIALIZED, error("4", -32602, "wrong params for textDocument/codeAction: range")}},
      {"unknown notifications and responses",
       init + raw(notification("$/setTrace", "{\"value\":\"off\"}")) +
           raw(notification("workspace/didChangeConfiguration")) +
           raw("{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":null}") + shutdown,
       {INITIALIZED, SHUT_DOWN}},
      {"a Content-Length that lies short",
       "Content-Length: 5\r\n\r\n" + SHUTDOWN + raw(initialize()),
       {error("null", -32700, "not JSON, at byte 5: Missing a closing quotation mark in string."),
        INITIALIZED}},
      {"a huge Content-Length", "Content-Length: 1000000000000\r\n\r\n" + SHUTDOWN, {}},
      {"headers in any case",
       "content-length: " + std::to_string(initialize().size()) + "\r\nCONTENT-TYPE: x\r\n\r\n" +
           initialize(),
       {INITIALIZED}},
  };
  // Only the replies are compared here; what goes to standard error is checked by the sessions
  // after the loop.
  for (const auto& c : cases) {
    lsp_session s = serve_bytes(c.input);
    EXPECT_EQ(s.sent, c.sent) << c.what;
  }
  // A notification with params of the wrong shape cannot be answered: it is
  // said on standard error.
  lsp_session s = serve({initialize(), notification("textDocument/didOpen", document(URI))});
  EXPECT_EQ(s.sent, strings{INITIALIZED});
  EXPECT_EQ(s.err,
            "vardeln-fmt: --lsp: wrong params for textDocument/didOpen: textDocument.text\n");
  // Ten bytes are promised and two come. The end of the input inside a message is reported, where
  // an end between messages is not, and the status is 1 because no shutdown came before it.
  s = serve_bytes("Content-Length: 10\r\n\r\n{}");
  EXPECT_EQ(s.err, "vardeln-fmt: --lsp: the input ended inside a message\n");
  EXPECT_EQ(s.status, 1);
}

}  // namespace

namespace {

// A client that pulls its diagnostics (textDocument.diagnostic) is told the
// server gives them so, and is pushed them until it first pulls (some
// clients declare it and never do); then what was pushed is taken back, it
// gets them when it asks and none pushed; a refused formatting pushes the
// refusal alone, taken back at the next change.
TEST(LspServer, AClientThatPullsDiagnostics) {
  std::string init =
      request(1, "initialize", "{\"capabilities\":{\"textDocument\":{\"diagnostic\":{}}}}");
  std::string table = crlf("@TABLE|b 1|a 2|<<<<<<< ours|; table 2 lines|@END|");
  lsp_session s =
      serve({init, did_open(URI, table), request(2, "textDocument/diagnostic", document(URI)),
             request(3, "textDocument/formatting", document(URI)),
             did_change(2, change(range_json(0, 0, 0, 0), "")),
             did_change(3, change(range_json(0, 0, 0, 0), ""))});
  ASSERT_EQ(s.sent.size(), 7u);
  EXPECT_NE(s.sent[0].find(",\"diagnosticProvider\":{\"interFileDependencies\":false,"
                           "\"workspaceDiagnostics\":false}},"),
            std::string::npos)
      << s.sent[0];
  std::string order =
      diagnostic(range_json(2, 0, 2, 1), 2, "order", "key 'a' sorts before 'b', the key above it");
  std::string marker =
      diagnostic(range_json(3, 0, 3, 12), 1, "conflict", "a merge conflict marker");
  EXPECT_EQ(s.sent[1], published(1, {order, marker}));
  EXPECT_EQ(s.sent[2], published(1, {}));
  EXPECT_EQ(s.sent[3], reply(2, "{\"kind\":\"full\",\"items\":[" + order + "," + marker + "]}"));
  EXPECT_EQ(s.sent[4],
            published(1, {diagnostic(range_json(3, 0, 3, 12), 1, "refused",
                                     "merge conflict markers, line 4; resolve them first")}));
  EXPECT_EQ(s.sent[5], reply(3, "[]"));
  EXPECT_EQ(s.sent[6], published(2, {}));
}

// workspace/symbol: the keys that hold the query in the tables under each
// workspace folder, an open table as the editor holds it, one that cannot
// be read left out.
TEST(LspServer, WorkspaceSymbols) {
  std::vector<std::string> walked;
  vardeln::workspace_files files{
      [&](const std::string& dir) {
        walked.push_back(dir);
        return std::vector<std::string>{dir + "/a.tbl", dir + "/gone.tbl", dir + "/o.tbl"};
      },
      [](const std::string& path, std::string* bytes, vardeln::file_stamp*) {
        if (path.find("gone") != std::string::npos) return false;
        *bytes = path.find("/a.tbl") != std::string::npos ? "@TABLE\r\nmov 1\r\nadd 2\r\n"
                                                          : "@TABLE\r\nmov 9\r\n";
        return true;
      },
      [](const std::string&, vardeln::file_stamp*) { return true; },
      {}};
  std::string init = request(
      1, "initialize",
      "{\"capabilities\":{},\"workspaceFolders\":[{\"uri\":\"file:///w%20s\",\"name\":\"w\"},"
      "{\"uri\":\"untitled:x\",\"name\":\"x\"}]}");
  lsp_session s = serve({init, did_open("file:///w%20s/o.tbl", "@TABLE\r\nmovq 1\r\n"),
                         request(2, "workspace/symbol", "{\"query\":\"MO\"}")},
                        &files);
  ASSERT_EQ(s.sent.size(), 3u);
  auto symbol = [](const std::string& name, const std::string& uri, int line, int end) {
    return "{\"name\":\"" + name + "\",\"kind\":20,\"location\":{\"uri\":\"" + uri +
           "\",\"range\":" + range_json(line, 0, line, end) + "}}";
  };
  EXPECT_EQ(s.sent[2], reply(2, "[" + symbol("mov", "file:///w%20s/a.tbl", 1, 3) + "," +
                                    symbol("movq", "file:///w%20s/o.tbl", 1, 4) + "]"));
  EXPECT_EQ(walked, std::vector<std::string>{"/w s"});
  // An open table whose URI the client writes otherwise is still its buffer,
  // named by the client's URI.
  s = serve({init, did_open("file:///w%20s/%6F.tbl", "@TABLE\r\nmovq 1\r\n"),
             request(2, "workspace/symbol", "{\"query\":\"MO\"}")},
            &files);
  ASSERT_EQ(s.sent.size(), 3u);
  EXPECT_EQ(s.sent[2], reply(2, "[" + symbol("mov", "file:///w%20s/a.tbl", 1, 3) + "," +
                                    symbol("movq", "file:///w%20s/%6F.tbl", 1, 4) + "]"));
}

// The tables of the workspace are read once, and again where they changed:
// of a client that watches the files for the server, as it says; of any
// other, as their size and time say, the folders walked on each request
// but those after which the system tells that nothing changed. Here a.tbl
// is written just before the second request, and c.tbl made.
TEST(LspServer, WorkspaceSymbolsReadEachTableOnce) {
  enum class told {
    by_client,
    nothing,
    by_system
  } modes[] = {told::by_client, told::nothing, told::by_system};
  for (told mode : modes) {
    bool watching = mode == told::by_client;
    std::vector<std::string> did;
    int a_version = 1, walks = 0, requests = 0;
    vardeln::workspace_files files{
        [&](const std::string& dir) {
          did.push_back("walk " + dir);
          if (walks++ == 0) return std::vector<std::string>{"/w/a.tbl", "/w/b.tbl"};
          return std::vector<std::string>{"/w/a.tbl", "/w/b.tbl", "/w/c.tbl"};
        },
        [&](const std::string& path, std::string* bytes, vardeln::file_stamp* stamp) {
          did.push_back("read " + path);
          bool a = path == "/w/a.tbl";
          *bytes =
              a ? "@TABLE\r\nmov" + std::to_string(a_version) + " 1\r\n" : "@TABLE\r\nadd 1\r\n";
          *stamp = {10, a ? a_version : 1};
          return true;
        },
        [&](const std::string& path, vardeln::file_stamp* stamp) {
          did.push_back("look " + path);
          if (path == "/w/a.tbl") a_version = 2;
          *stamp = {10, path == "/w/a.tbl" ? a_version : 1};
          return true;
        },
        // The system tells of the change before the second request alone.
        [&] { return mode == told::by_system && ++requests != 2; }};
    if (mode == told::nothing) files.quiet = nullptr;
    std::string init =
        request(1, "initialize",
                std::string("{\"capabilities\":{\"workspace\":{\"didChangeWatchedFiles\":{"
                            "\"dynamicRegistration\":") +
                    (watching ? "true" : "false") + "}}},\"rootUri\":\"file:///w\"}");
    std::string query = request(2, "workspace/symbol", "{\"query\":\"MOV\"}");
    std::vector<std::string> session = {init, notification("initialized", "{}")};
    if (watching) {
      session.push_back("{\"jsonrpc\":\"2.0\",\"id\":\"vardeln-fmt: watch\",\"result\":null}");
      session.push_back(query);
      a_version = 2;  // as the client is told
      session.push_back(notification(
          "workspace/didChangeWatchedFiles",
          "{\"changes\":[{\"uri\":\"file:///w/a.tbl\",\"type\":2},{\"uri\":\"file:///w/c.tbl\","
          "\"type\":1}]}"));
    } else {
      session.push_back(query);
    }
    session.push_back(query);
    session.push_back(query);
    // The watch is asked of a client that offers it, before any answer.
    lsp_session s = serve(session, &files);
    ASSERT_EQ(s.sent.size(), watching ? 5u : 4u);
    EXPECT_EQ(s.sent[1].find("client/registerCapability") != std::string::npos, watching)
        << s.sent[1];
    EXPECT_NE(s.sent.back().find("\"name\":\"mov2\""), std::string::npos) << s.sent.back();
    std::vector<std::string> first = {"walk /w", "read /w/a.tbl", "read /w/b.tbl"},
                             looked = {"walk /w", "look /w/a.tbl", "read /w/a.tbl", "look /w/b.tbl",
                                       "read /w/c.tbl"},
                             again = {"walk /w", "look /w/a.tbl", "look /w/b.tbl", "look /w/c.tbl"};
    std::vector<std::string> want = first;
    if (watching) {
      want.insert(want.end(), {"walk /w", "read /w/a.tbl", "read /w/c.tbl"});
    } else {
      want.insert(want.end(), looked.begin(), looked.end());
      if (mode == told::nothing) want.insert(want.end(), again.begin(), again.end());
    }
    EXPECT_EQ(did, want) << static_cast<int>(mode);
  }
}

// A CR alone ends a line, as the protocol says: a change placed behind one
// lands where such a client meant it. Some editors take it for a character
// instead, so a text changed while it held one is not formatted, even once
// the CR is gone, until the whole text comes again, and what is found in it
// is not shown, since it may stand elsewhere in the editor's; then it sorts
// at once.
TEST(LspServer, ACarriageReturnAloneIsALineBreak) {
  std::string table = crlf("@TABLE|b 1\rx|a 2|; table 2 lines|@END|");
  std::string formatting = request(2, "textDocument/formatting", document(URI));
  std::string whole =
      "{\"text\":\"@TABLE\\r\\nb 1x\\r\\na 2\\r\\n; table 2 lines\\r\\n@END\\r\\n\"}";
  lsp_session s =
      serve({initialize(), did_open(URI, table),
             // Deletes the CR, between "b 1" (line 1) and "x" (line 2).
             did_change(2, change(range_json(1, 3, 2, 0), "")), formatting, did_change(3, whole),
             request(3, "textDocument/formatting", document(URI))});
  std::string order =
      diagnostic(range_json(2, 0, 2, 1), 2, "order", "key 'a' sorts before 'b', the key above it");
  std::string doubt = diagnostic(
      range_json(0, 0, 0, 0), 1, "refused",
      "the text was changed while it held a CR that was no line end, whose lines editors count "
      "otherwise; it is not formatted until the editor sends it whole again, as on opening it");
  ASSERT_EQ(s.sent.size(), 7u);
  EXPECT_EQ(s.sent[2], published(2, {doubt}));
  EXPECT_EQ(s.sent[3], published(2, {doubt}));
  EXPECT_EQ(s.sent[4], reply(2, "[]"));
  EXPECT_EQ(s.sent[5], published(3, {order}));
  EXPECT_EQ(s.sent[6], reply(3, "[" + edit(range_json(1, 0, 2, 0), "") + "," +
                                    edit(range_json(3, 0, 3, 0), "b 1x\r\n") + "]"));
}

// A client whose buffer holds LF alone where the file has CR LF (an editor
// in its DOS mode) says so: its text is taken as CR LF lines, so no line
// end is found wrong, a line it types is one like the others, and the
// edits come back in its own line ends.
TEST(LspServer, AClientOfLfLinesGetsLfEdits) {
  std::string init = request(
      1, "initialize", "{\"capabilities\":{},\"initializationOptions\":{\"lineEnds\":\"lf\"}}");
  std::string table = "@TABLE\nb 1\na 2\n; table 2 lines\n@END\n";
  std::string formatting = request(2, "textDocument/formatting", document(URI));
  lsp_session s = serve({init, did_open(URI, table), formatting,
                         // A line typed at the end of "b 1", and a character
                         // past the end of "a 2", which is that line's end.
                         did_change(2, change(range_json(1, 3, 1, 3), "\nc 3")),
                         did_change(3, change(range_json(3, 9, 3, 9), "4")),
                         request(3, "textDocument/formatting", document(URI))});
  std::string order =
      diagnostic(range_json(2, 0, 2, 1), 2, "order", "key 'a' sorts before 'b', the key above it");
  ASSERT_EQ(s.sent.size(), 6u);
  // The order finding stands alone: a finding about line ends here would mean that the LF text had
  // been checked as it came.
  EXPECT_EQ(s.sent[1], published(1, {order}));
  EXPECT_EQ(s.sent[2], reply(2, "[" + edit(range_json(1, 0, 2, 0), "") + "," +
                                    edit(range_json(3, 0, 3, 0), "b 1\n") + "]"));
  std::string after =
      diagnostic(range_json(3, 0, 3, 1), 2, "order", "key 'a' sorts before 'c', the key above it");
  EXPECT_EQ(s.sent[4], published(3, {after, diagnostic(range_json(4, 0, 4, 15), 2, "form",
                                                       "the count line says 2, the table has 3")}));
  EXPECT_EQ(s.sent[5], reply(3, "[" + edit(range_json(1, 0, 1, 0), "a 24\n") + "," +
                                    edit(range_json(3, 0, 5, 0), "; table 3 lines\n") + "]"));
}

// A client of LF lines whose buffer holds a CR before a LF (Emacs shows
// "b^M"), typed into on the next line, that line's CR taken out with it,
// then formatted: the server's lines are the client's throughout, and no
// line is lost. A CR that no LF follows is one that clients count
// otherwise: while it is there, formatting is refused, saying why; once a
// change came behind it, until the client sends the whole text again.
TEST(LspServer, ACrBeforeALfOfAClientOfLfLines) {
  std::string init = request(
      1, "initialize", "{\"capabilities\":{},\"initializationOptions\":{\"lineEnds\":\"lf\"}}");
  std::string table = "@TABLE\nb\r\nmov 1\nadd 2\n; table 3 lines\n@END\n";
  std::string sorted = "[" + edit(range_json(1, 0, 2, 0), "") + "," +
                       edit(range_json(3, 0, 4, 0), "zmov 1\n; table 2 lines\n") + "]";
  lsp_session s =
      serve({init, did_open(URI, table), did_change(2, change(range_json(2, 0, 2, 0), "z")),
             did_change(3, change(range_json(1, 0, 2, 0), "")),
             request(2, "textDocument/formatting", document(URI)),
             // A CR typed inside a line, that no LF follows: refused while it is
             // there; once the text was changed with it there, refused until the
             // whole text comes again.
             did_change(4, change(range_json(1, 1, 1, 1), "\r")),
             request(3, "textDocument/formatting", document(URI)),
             did_change(5, change(range_json(1, 1, 2, 0), "")),
             request(4, "textDocument/formatting", document(URI)),
             did_change(6, "{\"text\":\"" +
                               std::string("@TABLE\\nzmov 1\\nadd 2\\n; table 3 lines\\n@END\\n") +
                               "\"}"),
             request(5, "textDocument/formatting", document(URI))});
  std::vector<std::string> replies;
  std::vector<std::string> refusals;
  for (const std::string& m : s.sent) {
    if (m.find("\"id\":") != std::string::npos && m.find("\"result\":[") != std::string::npos)
      replies.push_back(m);
    if (m.find("\"code\":\"refused\"") != std::string::npos) refusals.push_back(m);
  }
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], reply(2, sorted));
  EXPECT_EQ(replies[1], reply(3, "[]"));
  EXPECT_EQ(replies[2], reply(4, "[]"));
  EXPECT_EQ(replies[3], reply(5, sorted));
  // The CR's, on formatting; the doubt, pushed in place of the findings
  // once the CR was taken out, and on formatting.
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_NE(refusals[0].find("\"message\":\"a CR that is no line end, line 2; editors count its "
                             "lines otherwise, so it is not formatted until it is gone\""),
            std::string::npos)
      << refusals[0];
  for (size_t i : {1, 2})
    EXPECT_NE(
        refusals[i].find("\"diagnostics\":[{\"range\":{\"start\":{\"line\":0,\"character\":0},"
                         "\"end\":{\"line\":0,\"character\":0}},\"severity\":1,\"code\":"
                         "\"refused\",\"source\":\"vardeln-fmt\",\"message\":\"the text was "
                         "changed while it held a CR"),
        std::string::npos)
        << refusals[i];
}

}  // namespace

#ifndef _WIN32
namespace {

// A read that fails ends the server with status 2, and says why.
TEST(LspServer, AFailedReadEndsIt) {
  vardeln::input_source in;
  // A directory can be opened for reading, but a read from it fails with EISDIR, which gives a
  // read error without any set-up. The status is 2, apart from the 1 of a client that went without
  // shutdown.
  in.fd = open("/", O_RDONLY);
  ASSERT_GE(in.fd, 0);
  std::string written, said;
  vardeln::output out, err;
  vardeln::open_output(out, &written);
  vardeln::open_output(err, &said);
  EXPECT_EQ(vardeln::lsp_run(in, out, err), 2);
  // The message is compared only after this flush, since output may be held back until then. The
  // descriptor was opened by the test and is closed by it.
  vardeln::flush(err);
  close(in.fd);
  EXPECT_EQ(said, std::string("vardeln-fmt: --lsp: cannot read: ") + std::strerror(EISDIR) + "\n");
  EXPECT_EQ(written, "");
}

// A server that cannot write its answers ends at once, as one that cannot
// read does, not waiting for a client that may never send again.
TEST(LspServer, AFailedWriteEndsIt) {
  int to_server[2];
  ASSERT_EQ(pipe(to_server), 0);
  std::string framed = vardeln::framed(initialize());
  ASSERT_EQ(::write(to_server[1], framed.data(), framed.size()),
            static_cast<ssize_t>(framed.size()));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The pipe's writing end stays open: only the failed write can end
    // the server before the alarm does.
    alarm(10);
    vardeln::input_source in;
    in.fd = to_server[0];
    vardeln::output out, err;
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) _exit(77);
    vardeln::open_output(out, full);
    std::string said;
    vardeln::open_output(err, &said);
    _exit(vardeln::lsp_run(in, out, err));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(to_server[0]);
  close(to_server[1]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(WIFEXITED(status)) << "the server waited on, until the alarm";
  // Not shut down: the program's own flush then says the write failed.
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
#endif
