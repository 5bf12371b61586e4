// The server's copy of a document must stay the client's text through any
// run of changes, or its edits would mangle the buffer. A client is
// modelled here on its own terms: the text as code points, lines broken at
// CR LF, LF and a CR alone, positions counted in UTF-16 units or bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lsp/lsp_document.h"
#include "lsp_test_util.h"

namespace {

// A position in the client's counting, found by walking the code points.
struct client_text {
  std::string bytes;
  bool utf8 = false;

  // The byte offsets where the lines begin.
  std::vector<size_t> line_starts() const {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < bytes.size(); i++) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      if (bytes[i] == '\n' || bytes[i] == '\r') starts.push_back(i + 1);
    }
    return starts;
  }

  static size_t code_point_size(unsigned char c) {
    return c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  }

  // Every place a client can name: each code point boundary of each line,
  // the line's end before its break included.
  std::vector<std::pair<size_t, std::string>> places() const {
    std::vector<std::pair<size_t, std::string>> out;
    std::vector<size_t> starts = line_starts();
    for (size_t l = 0; l < starts.size(); l++) {
      size_t end = l + 1 < starts.size() ? starts[l + 1] : bytes.size();
      if (end > starts[l] && bytes[end - 1] == '\n') end--;
      if (end > starts[l] && bytes[end - 1] == '\r') end--;
      size_t units = 0;
      for (size_t p = starts[l];;) {
        out.emplace_back(
            p, "{\"line\":" + std::to_string(l) + ",\"character\":" + std::to_string(units) + "}");
        if (p >= end) break;
        size_t n = code_point_size(static_cast<unsigned char>(bytes[p]));
        units += utf8 ? n : n == 4 ? 2 : 1;
        p += n;
      }
    }
    return out;
  }
};

std::string random_piece(std::mt19937& rng) {
  static const char* const pieces[] = {"a",  "mov",  " 1",       "\r\n",
                                       "\n", "; c",  "\xc3\xa9", "\xf0\x9f\x98\x80",
                                       "zz", "@END", "\t",       "k7 x\r\n"};
  std::string s;
  for (size_t n = rng() % 4; n > 0; n--) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
  return s;
}

// Random changes in both encodings, some spanning lines, over a table of a
// few lines and one of thousands; after each batch the server's diagnostics
// must be those of the client's text, and its edits must turn that text
// into its sorted form.
TEST(LspSync, IncrementalChangesKeepTheClientsText) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 12; trial++) {
    client_text client;
    client.utf8 = trial % 2 == 1;
    size_t lines = trial < 8 ? 8 : 3000;
    client.bytes = "; t\r\n@TABLE\r\n";
    for (size_t i = 0; i < lines; i++)
      client.bytes +=
          "k" + std::to_string(rng() % 1000) + (i % 7 == 0 ? " \xc3\xa9\r\n" : " 1\r\n");
    client.bytes += "; table " + std::to_string(lines) + " lines\r\n@END\r\n";
    std::string uri = "file:///s.tbl";
    std::vector<std::string> bodies = {
        initialize(client.utf8 ? "{\"general\":{\"positionEncodings\":[\"utf-8\"]}}" : "{}"),
        did_open(uri, client.bytes)};
    int version = 1;
    for (int batch = 0; batch < (lines > 100 ? 20 : 60); batch++) {
      std::string changes;
      for (size_t k = 1 + rng() % 3; k > 0; k--) {
        auto places = client.places();
        size_t a = rng() % places.size();
        size_t b = std::min(places.size() - 1, a + rng() % 12);
        std::string text = random_piece(rng);
        changes += std::string(changes.empty() ? "" : ",") +
                   "{\"range\":{\"start\":" + places[a].second + ",\"end\":" + places[b].second +
                   "},\"text\":" + vardeln::json_string(text) + "}";
        client.bytes.replace(places[a].first, places[b].first - places[a].first, text);
      }
      std::string params = "{\"textDocument\":{\"uri\":\"" + uri + "\",\"version\":";
      params += std::to_string(++version) + "},\"contentChanges\":[" + changes + "]}";
      bodies.push_back(notification("textDocument/didChange", params));
    }
    bodies.push_back(request(2, "textDocument/formatting", document(uri)));
    lsp_session s = serve(bodies);
    vardeln::position_encoding enc =
        client.utf8 ? vardeln::position_encoding::utf8 : vardeln::position_encoding::utf16;
    ASSERT_GE(s.sent.size(), 3u);
    // The last change's diagnostics, then the reply (a refusal adds its own
    // diagnostics in between).
    std::string want;
    vardeln::put_diagnostics_notification(want, uri, version, vardeln::diagnose(client.bytes, enc));
    EXPECT_EQ(s.sent[static_cast<size_t>(version)], want) << "trial " << trial;
    vardeln::document_formatting f = vardeln::format_document(client.bytes, enc);
    EXPECT_EQ(s.sent.back(),
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":" + vardeln::edits_json(f.edits) + "}")
        << "trial " << trial;
  }
}

}  // namespace
