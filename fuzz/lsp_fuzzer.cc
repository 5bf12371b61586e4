// Feeds arbitrary bytes to the language server, as they are or as the
// parts of a session around a document of arbitrary text, and checks that
// it writes nothing but well-formed messages, and that its edits give the
// sorted form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_document.h"
#include "lsp/lsp_framing.h"
#include "lsp/lsp_messages.h"
#include "lsp/lsp_server.h"
#include "system/output.h"
#include "table/sort_table.h"

namespace {

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

std::vector<std::string_view> parts_of(std::string_view input) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t sep = input.find('\x1e', at);
    parts.push_back(input.substr(at, sep == std::string_view::npos ? sep : sep - at));
    if (sep == std::string_view::npos) return parts;
    at = sep + 1;
  }
}

// A session: initialize, the first part opened as a table, the second put
// in at a place that the third part's bytes choose, formatting and a code
// action; every further part is sent as a body as it is.
std::string session_of(std::string_view input) {
  std::vector<std::string_view> parts = parts_of(input);
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };
  auto num = [&](size_t i) {
    return std::to_string(i < part(2).size() ? static_cast<unsigned char>(part(2)[i]) % 8 : 0);
  };
  std::string uri = "\"file:///f.tbl\"";
  std::string range = "{\"start\":{\"line\":" + num(0) + ",\"character\":" + num(1) +
                      "},\"end\":{\"line\":" + num(2) + ",\"character\":" + num(3) + "}}";
  std::string utf8 = !part(2).empty() && part(2)[0] % 2 ? "\"utf-8\"" : "";
  std::vector<std::string> bodies = {
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":{"
      "\"general\":{\"positionEncodings\":[" +
          utf8 + "]},\"textDocument\":{\"codeAction\":{\"codeActionLiteralSupport\":{}}}}}}",
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{"
      "\"uri\":" +
          uri + ",\"languageId\":\"t\",\"version\":1,\"text\":" + vardeln::json_string(part(0)) +
          "}}}",
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{"
      "\"uri\":" +
          uri + ",\"version\":2},\"contentChanges\":[{\"range\":" + range +
          ",\"text\":" + vardeln::json_string(part(1)) + "}]}}",
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"textDocument/formatting\",\"params\":{"
      "\"textDocument\":{\"uri\":" +
          uri + "}}}",
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/codeAction\",\"params\":{"
      "\"textDocument\":{\"uri\":" +
          uri + "},\"range\":" + range + "}}"};
  for (size_t i = 3; i < parts.size(); i++) bodies.emplace_back(parts[i]);
  std::string out;
  for (const std::string& b : bodies) out += vardeln::framed(b);
  return out;
}

// Everything written is a message of the protocol: a reply or a
// notification that reads back as one.
void check_written(const std::string& written) {
  vardeln::input_source in;
  in.text = written;
  vardeln::message_reader r(in);
  for (vardeln::frame f; (f = read_frame(r)).status != vardeln::frame_status::end;) {
    if (f.status != vardeln::frame_status::message) fail("written", "not a message: " + written);
    vardeln::lsp_message m;
    vardeln::lsp_error e;
    if (!parse_message(f.body, vardeln::params_of_method, &m, &e))
      fail("written", e.message + ": " + f.body);
    if (m.kind == vardeln::lsp_message::request) fail("written", "a request: " + f.body);
  }
}

// The edits for a text give its sorted form, wherever a rewrite is done.
void check_edits(std::string_view text, vardeln::position_encoding enc) {
  vardeln::document_formatting f = vardeln::format_document(text, enc);
  if (f.edits.empty()) return;
  vardeln::document_lines lines = vardeln::lines_of_document(text);
  std::string out;
  size_t at = 0;
  for (const vardeln::text_edit& e : f.edits) {
    size_t from = offset_at(lines, e.range.start, enc), to = offset_at(lines, e.range.end, enc);
    if (from < at || to < from) fail("edits", "out of order");
    out.append(text.substr(at, from - at));
    out += e.text;
    at = to;
  }
  out.append(text.substr(at));
  if (out != vardeln::sort_bytes(text, 0).text) fail("edits", "not the sorted form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool raw = !input.empty() && input[0] == 'C';  // as in Content-Length
  std::string session = raw ? std::string(input) : session_of(input);
  vardeln::input_source in;
  in.text = session;
  std::string written, said;
  {
    vardeln::output out, err;
    vardeln::open_output(out, &written);
    vardeln::open_output(err, &said);
    vardeln::lsp_run(in, out, err);
    vardeln::flush(out);
  }
  check_written(written);
  if (!raw) {
    std::string_view text = parts_of(input)[0];
    check_edits(text, vardeln::position_encoding::utf16);
    check_edits(text, vardeln::position_encoding::utf8);
  }
  return 0;
}
