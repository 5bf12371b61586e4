// A language server session run in-process: the client's messages framed on
// its standard input, and what it wrote read back frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_framing.h"
#include "lsp/lsp_messages.h"
#include "lsp/lsp_server.h"
#include "system/output.h"

// Plain string builders make the JSON-RPC bodies, serve frames them into one input, and
// serve_bytes runs the server over it and collects what it wrote. The whole input is fixed before
// the server starts, so a test checks replies afterwards, by their place in sent. Methods, params
// and capabilities are pasted in as they stand and must already be valid JSON; document URIs and
// text are escaped.
struct lsp_session {
  std::vector<std::string> sent;  // the bodies the server wrote, in order
  std::string err;
  int status = 0;
};

// Serves input as it is; every byte written must be a framed message.
inline lsp_session serve_bytes(const std::string& input,
                               const vardeln::workspace_files* workspace = nullptr) {
  vardeln::input_source in;
  in.text = input;
  std::string written;
  lsp_session s;
  vardeln::output out, err;
  vardeln::open_output(out, &written);
  vardeln::open_output(err, &s.err);
  s.status = vardeln::lsp_run(in, out, err, workspace);
  // Flushed before written is copied into back, or bytes still held in out would be missing from
  // the frames.
  vardeln::flush(out);
  vardeln::flush(err);
  vardeln::input_source back;
  back.text = written;
  vardeln::message_reader r(back);
  for (vardeln::frame f; (f = read_frame(r)).status != vardeln::frame_status::end;) {
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the break keeps the
    // bodies read so far.
    EXPECT_EQ(f.status, vardeln::frame_status::message) << "written: " << written;
    if (f.status != vardeln::frame_status::message) break;
    s.sent.push_back(f.body);
  }
  return s;
}

inline lsp_session serve(const std::vector<std::string>& bodies,
                         const vardeln::workspace_files* workspace = nullptr) {
  std::string input;
  for (const std::string& b : bodies) input += vardeln::framed(b);
  return serve_bytes(input, workspace);
}

// Id 1 is taken by initialize, so a test's own requests start at 2.
inline std::string request(int id, std::string_view method, std::string_view params = "{}") {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" +
         std::string(method) + "\",\"params\":" + std::string(params) + "}";
}

// Without an id, JSON-RPC allows no reply to it.
inline std::string notification(std::string_view method, std::string_view params = "{}") {
  return "{\"jsonrpc\":\"2.0\",\"method\":\"" + std::string(method) +
         "\",\"params\":" + std::string(params) + "}";
}

inline std::string initialize(std::string_view capabilities = "{}") {
  return request(1, "initialize", "{\"capabilities\":" + std::string(capabilities) + "}");
}

inline std::string did_open(std::string_view uri, std::string_view text, int version = 1) {
  return notification("textDocument/didOpen",
                      "{\"textDocument\":{\"uri\":" + vardeln::json_string(uri) +
                          ",\"languageId\":\"vardeln\",\"version\":" + std::to_string(version) +
                          ",\"text\":" + vardeln::json_string(text) + "}}");
}

// The result is the whole params object, for requests that need only the document's name.
inline std::string document(std::string_view uri) {
  return "{\"textDocument\":{\"uri\":" + vardeln::json_string(uri) + "}}";
}

// Positions count from zero and the end is exclusive: 0, 2, 0, 5 covers characters 2 to 4 of the
// first line.
inline std::string range_json(int l0, int c0, int l1, int c1) {
  return "{\"start\":{\"line\":" + std::to_string(l0) + ",\"character\":" + std::to_string(c0) +
         "},\"end\":{\"line\":" + std::to_string(l1) + ",\"character\":" + std::to_string(c1) +
         "}}";
}
