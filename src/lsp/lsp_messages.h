// The language server's messages: JSON-RPC bodies read into records, with
// the params of the methods that the server knows, and the replies and
// notifications that it sends, written as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lsp/lsp_positions.h"
#include "text/json_text.h"

namespace vardeln {

// JSON-RPC's error codes, and the protocol's.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int INTERNAL_ERROR = -32603;
constexpr int SERVER_NOT_INITIALIZED = -32002;

struct text_change {
  bool whole = true;  // the text is the document's, else it replaces the range
  lsp_range range;
  std::string text;
};

// What a method reads of its params, each kind into its fields of
// lsp_message: none; initialize's; a document's uri alone; the uri and
// more, as the method named has them; a workspace/symbol query; the files
// that the client saw change.
enum class params_kind {
  none,
  initialize,
  document,
  did_open,
  did_change,
  code_action,
  hover,
  query,
  watched_files,
};

// The params of each kind, as its methods read them. Those that name an
// open document say so: its methods act on it.
struct no_params {
  static constexpr params_kind kind = params_kind::none;
  static constexpr bool names_open_document = false;
};

struct initialize_params {
  static constexpr params_kind kind = params_kind::initialize;
  static constexpr bool names_open_document = false;
  bool offers_utf8 = false;          // the client can count in UTF-8
  bool takes_actions = false;        // it takes code action literals
  bool lf_text = false;              // initializationOptions.lineEnds is "lf"
  bool pulls = false;                // it asks for diagnostics itself
  bool symbol_tree = false;          // it takes DocumentSymbol[]
  bool watches_files = false;        // it watches files for the server
  std::vector<std::string> folders;  // the workspace folders' URIs
};

struct document_params {
  static constexpr params_kind kind = params_kind::document;
  static constexpr bool names_open_document = true;
  std::string uri;
};

struct did_open_params {
  static constexpr params_kind kind = params_kind::did_open;
  static constexpr bool names_open_document = false;  // it opens it
  std::string uri, text;
  int64_t version = 0;
};

struct did_change_params {
  static constexpr params_kind kind = params_kind::did_change;
  static constexpr bool names_open_document = true;
  std::string uri;
  int64_t version = 0;
  std::vector<text_change> changes;
};

struct code_action_params {
  static constexpr params_kind kind = params_kind::code_action;
  static constexpr bool names_open_document = true;
  std::string uri;
  lsp_range range;
  bool wants_quickfix = true;  // its context asks for no other kinds only
};

struct hover_params {
  static constexpr params_kind kind = params_kind::hover;
  static constexpr bool names_open_document = true;
  std::string uri;
  lsp_position position;
};

struct query_params {
  static constexpr params_kind kind = params_kind::query;
  static constexpr bool names_open_document = false;
  std::string query;
};

struct watched_files_params {
  static constexpr params_kind kind = params_kind::watched_files;
  static constexpr bool names_open_document = false;
  std::vector<std::string> changed_files;  // their URIs
  bool files_come_or_go = false;           // some created or deleted
};

using method_params =
    std::variant<no_params, initialize_params, document_params, did_open_params, did_change_params,
                 code_action_params, hover_params, query_params, watched_files_params>;

struct lsp_message {
  enum { request, notification, response } kind = notification;
  std::string id = "null";  // as JSON, to be sent back
  std::string method;
  method_params params;        // as the method reads them
  bool watch_granted = false;  // a response: the client watches the files
};

// The id of the server's request that the client watch the workspace's
// tables and ignore files for it.
constexpr const char* WATCH_REQUEST_ID = "vardeln-fmt: watch";

struct lsp_error {
  int code = 0;
  std::string message;
};

// Reads a message's body into *m, its params as params_of says its method
// reads them. On failure, *e says why, with m->id and m->kind as far as
// they could be read.
bool parse_message(std::string_view body, params_kind (*params_of)(std::string_view method),
                   lsp_message* m, lsp_error* e);

std::string result_message(std::string_view id, std::string_view result);
std::string error_message(std::string_view id, const lsp_error& e);

// What the server can do, and the position encoding that it counts in.
std::string initialize_result(position_encoding enc, std::string_view version, bool pull);

struct lsp_diagnostic {
  lsp_range range;
  int severity = 1;       // 1 an error, 2 a warning
  std::string_view code;  // a kind's code, which lives as long as the program
  std::string message;
};

// Appends the body of a publishDiagnostics notification: a message that
// may be sent on every key, written in place.
void put_diagnostics_notification(std::string& out, std::string_view uri, int64_t version,
                                  const std::vector<lsp_diagnostic>& diagnostics);

struct text_edit {
  lsp_range range;
  std::string text;
};

std::string edits_json(const std::vector<text_edit>& edits);

// Appends a range as JSON.
void put_range(std::string& out, const lsp_range& r);

// Appends the diagnostics as a JSON array.
void put_diagnostics_json(std::string& out, const std::vector<lsp_diagnostic>& diagnostics);

// A code action that makes the edits in the document, for the diagnostics.
std::string code_action_json(std::string_view title, std::string_view uri,
                             const std::vector<text_edit>& edits,
                             const std::vector<lsp_diagnostic>& diagnostics);

}  // namespace vardeln
