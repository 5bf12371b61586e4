#include "lsp/lsp_server.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "diff/file_uri.h"
#include "lsp/lsp_document.h"
#include "lsp/lsp_framing.h"
#include "lsp/lsp_messages.h"
#include "lsp/lsp_outline.h"
#include "system/platform.h"

namespace vardeln {

namespace {

struct open_document {
  open_text text;  // the file's bytes, as the editor will write them
  int64_t version = 0;
  bool refusal_shown = false;  // to a client that pulls: pushed, to be taken back
  // Whether a change came while the text held a CR that clients count
  // otherwise: the client's lines may have parted from these since, and
  // nothing is edited until it sends the whole text again.
  bool lines_in_doubt = false;
};

struct server {
  server(output& o, output& e) : out(o), err(e) {}
  output& out;
  output& err;
  bool initialized = false;
  bool shut_down = false;
  bool exited = false;
  position_encoding encoding = position_encoding::utf16;
  bool takes_actions = false;  // code action literals; a client without them takes Command[]
  // Whether the client's text ends its lines with LF alone, where the file
  // has CR LF: an editor in its DOS mode, which writes them back as CR LF.
  bool lf_text = false;
  // A client that declares it pulls diagnostics is told that they are
  // served so, but is pushed them until it first pulls: some declare it and
  // never do. From then on only refusals are pushed.
  bool declares_pull = false;
  bool pulls = false;
  bool symbol_tree = false;  // the client takes DocumentSymbol[]
  const workspace_files* workspace = nullptr;
  std::vector<std::string> folders;  // the workspace folders' paths
  // The tables of the workspace as they were read, each with its keys; and
  // their paths, as the folders were walked. A client that watches the files
  // for the server tells it what changed. Of any other, each table is looked
  // at, and read again where its size or time changed, and the folders are
  // asked for again (workspace_files keeps a walk while it holds), unless
  // the system tells that nothing changed since the last request: then what
  // it walked and looked at holds. Each request that looks again is a new
  // round; a table looked at in the last round needs no look in a quiet one.
  bool watches_files = false;  // the client offers to
  bool watching = false;       // and said that it does
  struct known_table {
    file_stamp stamp;
    unsigned round = 0;  // in which it was last looked at or read
    std::vector<table_key> keys;
  };
  std::unordered_map<std::string, known_table> tables;
  std::vector<std::pair<std::string, std::string>> walked;  // each table's path and URI
  bool walk_known = false;
  unsigned round = 0;
  std::unordered_map<std::string, open_document> documents;
  // Kept from message to message, so that a change sends its diagnostics
  // with no memory taken and given back.
  std::string body;
  std::vector<lsp_diagnostic> diagnostics;
};

void send(server& s, std::string_view body) {
  put(s.out, frame_header(body.size()));
  put(s.out, body);
  flush(s.out);
}

void note(server& s, const std::string& what) {
  put(s.err, "vardeln-fmt: --lsp: " + what + "\n");
  flush(s.err);
}

void publish(server& s, const std::string& uri, const open_document& d,
             const std::vector<lsp_diagnostic>& diagnostics) {
  s.body.clear();
  put_diagnostics_notification(s.body, uri, d.version, diagnostics);
  send(s, s.body);
}

// While the client's lines may have parted from the server's, what is
// found in the server's may stand elsewhere in the client's, or nowhere:
// the client is shown that alone, until it sends the whole text again.
lsp_diagnostic lines_in_doubt() {
  return {{{0, 0}, {0, 0}},
          1,
          "refused",
          "the text was changed while it held a CR that was no line end, whose lines editors "
          "count otherwise; it is not formatted until the editor sends it whole again, as on "
          "opening it"};
}

// The document's diagnostics, as the client is to be shown them.
void publish_findings(server& s, const std::string& uri, open_document& d) {
  if (d.lines_in_doubt)
    s.diagnostics.assign(1, lines_in_doubt());
  else
    diagnose(d.text, s.encoding, s.diagnostics);
  publish(s, uri, d, s.diagnostics);
}

// The client's text as the file's bytes. A CR LF is one line break, as a
// LF is, so the positions in the one are those in the other.
std::string file_text(const server& s, const std::string& client_text) {
  return s.lf_text ? with_crlf_lines(client_text) : client_text;
}

void apply(const server& s, open_document& d, const text_change& c) {
  if (c.whole) {
    set_text(d.text, file_text(s, c.text));
    d.lines_in_doubt = false;
    return;
  }
  size_t from = offset_at(d.text.lines, c.range.start, s.encoding);
  size_t to = offset_at(d.text.lines, c.range.end, s.encoding);
  if (to < from) std::swap(from, to);
  // Where the change lies is told by lines that such a CR may have parted
  // from the client's, wherever it stands: before the change, it moves the
  // lines; at or behind it, the change's end may be counted otherwise.
  if (d.text.ambiguous_crs > 0) d.lines_in_doubt = true;
  change_text(d.text, from, to, file_text(s, c.text));
}

bool overlaps(const lsp_range& a, const lsp_range& b) {
  return a.start.line <= b.end.line && b.start.line <= a.end.line;
}

// The document's formatting, its edits in the client's line ends.
document_formatting formatting_of(const server& s, open_document& d) {
  document_formatting f = format_document(d.text, s.encoding);
  // A CR that clients count otherwise than the server would part their
  // lines from its own once edits land: nothing is edited while it is there.
  if (size_t cr = ambiguous_cr(d.text.lines); cr != std::string::npos) {
    lsp_position at = position_at(d.text.lines, cr, s.encoding);
    f.edits.clear();
    f.refused = "a CR that is no line end, line " + std::to_string(at.line + 1) +
                "; editors count its lines otherwise, so it is not formatted until it is gone";
    f.refusal = {{at, {at.line, at.character + 1}}, 1, "refused", f.refused};
    f.has_refusal = true;
  } else if (d.lines_in_doubt) {
    f.edits.clear();
    f.diagnostics.clear();
    f.refusal = lines_in_doubt();
    f.refused = f.refusal.message;
    f.has_refusal = true;
  }
  if (s.lf_text)
    for (text_edit& e : f.edits) e.text = with_lf_lines(e.text);
  return f;
}

// The text as the client holds it, for what is read of its lines alone: in
// LF alone where the client sends that.
std::string client_text(const server& s, const open_document& d) {
  std::string bytes = d.text.lines.text.str();
  return s.lf_text ? with_lf_lines(bytes) : bytes;
}

// The code actions for the range: "Sort the table", where an order finding
// lies in it and a rewrite would be done.
std::string code_actions(server& s, const code_action_params& m, open_document& d) {
  // The server has no command to offer a client that takes Command[] alone:
  // it gets an empty one, and formats the buffer instead.
  if (!m.wants_quickfix || !s.takes_actions) return "[]";
  document_formatting f = formatting_of(s, d);
  if (!f.refused.empty()) return "[]";
  std::vector<lsp_diagnostic> in_range;
  for (lsp_diagnostic& diagnostic : f.diagnostics)
    if (diagnostic.code == "order" && overlaps(diagnostic.range, m.range))
      in_range.push_back(std::move(diagnostic));
  if (in_range.empty()) return "[]";
  return "[" + code_action_json("Sort the table", m.uri, f.edits, in_range) + "]";
}

// The edits that sort the document; none where a rewrite would refuse,
// and then the reason beside the diagnostics.
std::string formatting(server& s, const document_params& m, open_document& d) {
  document_formatting f = formatting_of(s, d);
  if (f.has_refusal && s.pulls) {
    // A client that pulls has the findings; the refusal comes on its own.
    publish(s, m.uri, d, {f.refusal});
    d.refusal_shown = true;
  } else if (f.has_refusal) {
    f.diagnostics.push_back(f.refusal);
    publish(s, m.uri, d, f.diagnostics);
  }
  return edits_json(f.edits);
}

std::string pulled_diagnostics(server& s, const document_params&, open_document& d) {
  if (!s.pulls) {
    // What was pushed is taken back, so that no editor shows it twice.
    s.pulls = true;
    for (auto& [uri, open] : s.documents) publish(s, uri, open, {});
  }
  std::string out = "{\"kind\":\"full\",\"items\":";
  put_diagnostics_json(out, d.lines_in_doubt ? std::vector<lsp_diagnostic>{lines_in_doubt()}
                                             : diagnose(d.text, s.encoding));
  return out + "}";
}

std::string symbols(server& s, const document_params& m, open_document& d) {
  return document_symbols_json(client_text(s, d), m.uri, s.symbol_tree, s.encoding);
}

std::string folds(server& s, const document_params&, open_document& d) {
  return folding_ranges_json(client_text(s, d));
}

std::string hover(server& s, const hover_params& m, open_document& d) {
  return hover_json(client_text(s, d), m.position, s.encoding);
}

// The keys that hold the query in the tables of the workspace folders, an
// open one as the editor holds it, up to a screenful of editors' lists.
constexpr size_t WORKSPACE_SYMBOLS = 2000;

// The keys of a table of the workspace that is not open, as it was read
// last, where it has not changed since; null where it cannot be read.
const std::vector<table_key>* keys_of_file(server& s, const std::string& path) {
  auto known = s.tables.find(path);
  file_stamp now;
  if (known != s.tables.end() && (s.watching || known->second.round == s.round ||
                                  (s.workspace->stamp(path, &now) && now == known->second.stamp))) {
    known->second.round = s.round;
    return &known->second.keys;
  }
  std::string bytes;
  if (!s.workspace->read(path, &bytes, &now)) {
    if (known != s.tables.end()) s.tables.erase(known);
    return nullptr;
  }
  auto& entry = s.tables[path];
  entry = {now, s.round, keys_of_table(bytes, s.encoding)};
  return &entry.keys;
}

std::string workspace_symbols(server& s, const query_params& m) {
  std::string out = "[";
  if (s.workspace == nullptr) return out + "]";
  if (!s.watching && !(s.workspace->quiet && s.workspace->quiet())) {
    s.walk_known = false;
    ++s.round;
  }
  if (!s.walk_known) {
    s.walked.clear();
    for (const std::string& folder : s.folders) {
      for (std::string& path : s.workspace->tables_under(folder)) {
        std::string uri = file_uri_of(path);
        s.walked.emplace_back(std::move(path), std::move(uri));
      }
    }
    s.walk_known = true;
  }
  size_t room = WORKSPACE_SYMBOLS;
  // An open table is known by its path: a client may write its URI
  // otherwise (a drive's colon encoded, as VS Code does), and its symbols
  // keep the client's URI.
  std::unordered_map<std::string, std::pair<const std::string*, const open_document*>> open_at;
  for (const auto& [uri, d] : s.documents)
    if (std::string path = path_of_file_uri(uri); !path.empty()) open_at[path] = {&uri, &d};
  for (const auto& [path, uri] : s.walked) {
    auto open = open_at.find(path);
    if (open != open_at.end()) {
      const auto& [open_uri, d] = open->second;
      room -= put_workspace_symbols(out, keys_of_table(client_text(s, *d), s.encoding), *open_uri,
                                    m.query, room);
    } else if (const std::vector<table_key>* keys = keys_of_file(s, path)) {
      room -= put_workspace_symbols(out, *keys, uri, m.query, room);
    }
    if (room == 0) break;
  }
  return out + "]";
}

std::string shutdown(server& s, const no_params&) {
  s.shut_down = true;
  return "null";
}

void did_open(server& s, const did_open_params& m) {
  open_document& d = s.documents[m.uri];
  d.text.lines.crlf_inserted = s.lf_text;
  set_text(d.text, file_text(s, m.text));
  d.version = m.version;
  d.refusal_shown = false;
  d.lines_in_doubt = false;
  if (!s.pulls) publish_findings(s, m.uri, d);
}

void did_change(server& s, const did_change_params& m, open_document& d) {
  for (const text_change& c : m.changes) apply(s, d, c);
  d.version = m.version;
  if (!s.pulls) {
    publish_findings(s, m.uri, d);
  } else if (d.refusal_shown) {
    publish(s, m.uri, d, {});
    d.refusal_shown = false;
  }
}

void did_close(server& s, const document_params& m, open_document& d) {
  publish(s, m.uri, d, {});
  s.documents.erase(m.uri);
}

// A client that can watch files for the server is asked to watch the
// workspace's tables and the ignore files that its walk reads.
void initialized(server& s, const no_params&) {
  if (!s.watches_files || s.workspace == nullptr || s.folders.empty()) return;
  send(s, std::string("{\"jsonrpc\":\"2.0\",\"id\":") + json_string(WATCH_REQUEST_ID) +
              ",\"method\":\"client/registerCapability\",\"params\":{\"registrations\":[{\"id\":" +
              json_string(WATCH_REQUEST_ID) +
              ",\"method\":\"workspace/didChangeWatchedFiles\",\"registerOptions\":{"
              "\"watchers\":[{\"globPattern\":\"**/*.[tT][bB][lL]\"},{\"globPattern\":"
              "\"**/.gitignore\"},{\"globPattern\":\"**/.vardelnignore\"},{\"globPattern\":"
              "\"**/.git/info/exclude\"}]}}]}}");
}

// What the client saw change: a table changed is read again when asked
// for; one created or deleted, or an ignore file changed, has the folders
// walked again.
void watched_files_changed(server& s, const watched_files_params& m) {
  for (const std::string& uri : m.changed_files) {
    std::string path = path_of_file_uri(uri);
    s.tables.erase(path);
    std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    if (name == ".gitignore" || name == ".vardelnignore" || name == "exclude") s.walk_known = false;
  }
  if (m.files_come_or_go) s.walk_known = false;
}

// Each method that the server knows, bound once with the record of the
// params that it reads: a request's answer, or a notification's handling,
// which changes what the server holds. A method whose params name an open
// document acts on it, and is given it. didSave changes nothing here;
// initialize, which comes first, and exit are taken apart.
struct method {
  const char* name;
  params_kind params;
  bool (*answer)(server&, const lsp_message&, std::string* result, lsp_error* e);  // a request's
  void (*handle)(server&, const lsp_message&);  // a notification's
};

// A method's function, as its params have it: given the open document
// that they name, or not.
template <typename P, typename R>
using bound_fn =
    std::conditional_t<P::names_open_document, R (*)(server&, const P&, open_document&),
                       R (*)(server&, const P&)>;

template <typename P, bound_fn<P, std::string> F>
bool answer_with(server& s, const lsp_message& m, std::string* result, lsp_error* e) {
  const P& p = std::get<P>(m.params);
  if constexpr (P::names_open_document) {
    auto it = s.documents.find(p.uri);
    if (it == s.documents.end()) {
      *e = {INVALID_PARAMS, "not an open document: " + p.uri};
      return false;
    }
    *result = F(s, p, it->second);
  } else {
    *result = F(s, p);
  }
  return true;
}

template <typename P, bound_fn<P, void> F>
void handle_with(server& s, const lsp_message& m) {
  const P& p = std::get<P>(m.params);
  if constexpr (P::names_open_document) {
    auto it = s.documents.find(p.uri);
    if (it == s.documents.end()) return note(s, m.method + " of a document not open: " + p.uri);
    F(s, p, it->second);
  } else {
    F(s, p);
  }
}

template <typename P, bound_fn<P, std::string> F>
constexpr method request_named(const char* name) {
  return {name, P::kind, answer_with<P, F>, nullptr};
}

template <typename P, bound_fn<P, void> F>
constexpr method notification_named(const char* name) {
  return {name, P::kind, nullptr, handle_with<P, F>};
}

const method METHODS[] = {
    {"initialize", params_kind::initialize, nullptr, nullptr},
    notification_named<no_params, initialized>("initialized"),
    request_named<no_params, shutdown>("shutdown"),
    notification_named<did_open_params, did_open>("textDocument/didOpen"),
    notification_named<did_change_params, did_change>("textDocument/didChange"),
    {"textDocument/didSave", params_kind::document, nullptr, nullptr},
    notification_named<document_params, did_close>("textDocument/didClose"),
    request_named<document_params, formatting>("textDocument/formatting"),
    request_named<code_action_params, code_actions>("textDocument/codeAction"),
    request_named<document_params, pulled_diagnostics>("textDocument/diagnostic"),
    request_named<document_params, symbols>("textDocument/documentSymbol"),
    request_named<document_params, folds>("textDocument/foldingRange"),
    request_named<hover_params, hover>("textDocument/hover"),
    request_named<query_params, workspace_symbols>("workspace/symbol"),
    notification_named<watched_files_params, watched_files_changed>(
        "workspace/didChangeWatchedFiles"),
};

const method* method_named(std::string_view name) {
  for (const method& x : METHODS)
    if (name == x.name) return &x;
  return nullptr;
}

// Answers a request of an initialized server; the result, or false with *e.
bool answer(server& s, const lsp_message& m, std::string* result, lsp_error* e) {
  const method* x = method_named(m.method);
  if (x == nullptr || x->answer == nullptr) {
    *e = {METHOD_NOT_FOUND, "unknown method: " + m.method};
    return false;
  }
  return x->answer(s, m, result, e);
}

void notified(server& s, const lsp_message& m) {
  const method* x = method_named(m.method);
  if (x != nullptr && x->handle != nullptr) x->handle(s, m);
}

const lsp_error NOT_INITIALIZED = {SERVER_NOT_INITIALIZED,
                                   "not initialized: initialize comes first"};

void request(server& s, const lsp_message& m) {
  std::string result;
  lsp_error e;
  bool done = false;
  if (m.method == "initialize" && !s.initialized) {
    const auto& p = std::get<initialize_params>(m.params);
    s.initialized = true;
    s.encoding = p.offers_utf8 ? position_encoding::utf8 : position_encoding::utf16;
    s.takes_actions = p.takes_actions;
    s.lf_text = p.lf_text;
    s.declares_pull = p.pulls;
    s.symbol_tree = p.symbol_tree;
    s.watches_files = p.watches_files;
    for (const std::string& uri : p.folders)
      if (std::string path = path_of_file_uri(uri); !path.empty()) s.folders.push_back(path);
    result = initialize_result(s.encoding, VARDELN_VERSION, s.declares_pull);
    done = true;
  } else if (!s.initialized) {
    e = NOT_INITIALIZED;
  } else if (m.method == "initialize") {
    e = {INVALID_REQUEST, "initialized already"};
  } else if (s.shut_down) {
    e = {INVALID_REQUEST, "shut down: only exit follows shutdown"};
  } else {
    done = answer(s, m, &result, &e);
  }
  send(s, done ? result_message(m.id, result) : error_message(m.id, e));
}

// A message that could not be done: a request is answered with why, a
// notification's failure said on standard error.
void fail(server& s, const lsp_message& m, const std::string& why) {
  if (m.kind == lsp_message::request) return send(s, error_message(m.id, {INTERNAL_ERROR, why}));
  note(s, m.method + ": " + why);
}

void handle(server& s, const std::string& body) {
  lsp_message m;
  lsp_error e;
  if (!parse_message(body, params_of_method, &m, &e)) {
    // Before initialize every other request is refused as such, whatever
    // its params.
    if (e.code == INVALID_PARAMS && m.kind == lsp_message::request && !s.initialized &&
        m.method != "initialize")
      e = NOT_INITIALIZED;
    if (m.kind != lsp_message::notification || e.code == PARSE_ERROR || e.code == INVALID_REQUEST)
      return send(s, error_message(m.id, e));
    return note(s, e.message);
  }
  if (m.kind == lsp_message::response) {
    // Until the client says that it watches the files, each is looked at.
    if (m.watch_granted) s.watching = true;
    return;
  }
  if (m.method == "exit") {
    s.exited = true;
    return;
  }
  try {
    if (m.kind == lsp_message::request) return request(s, m);
    if (s.initialized && !s.shut_down) notified(s, m);
  } catch (const std::bad_alloc&) {
    fail(s, m, "out of memory");
  } catch (const std::exception& x) {
    fail(s, m, x.what());
  }
}

}  // namespace

params_kind params_of_method(std::string_view name) {
  const method* x = method_named(name);
  return x == nullptr ? params_kind::none : x->params;
}

int lsp_run(input_source& in, output& out, output& err, const workspace_files* workspace) {
  server s{out, err};
  s.workspace = workspace;
  // Formatting a long table takes as much memory on every request.
  keep_freed_memory(32 << 20);
  message_reader reader(in);
  while (!s.exited && out.error == 0) {
    frame f = read_frame(reader);
    if (f.status == frame_status::end || f.status == frame_status::cut) {
      if (reader.error != 0) {
        note(s, std::string("cannot read: ") + std::strerror(reader.error));
        return 2;
      }
      if (f.status == frame_status::cut) note(s, "the input ended inside a message");
      break;
    }
    if (f.status == frame_status::bad) {
      send(s, error_message("null", {PARSE_ERROR, f.body}));
      continue;
    }
    try {
      handle(s, f.body);
    } catch (const std::bad_alloc&) {  // reading the message failed
      send(s, error_message("null", {INTERNAL_ERROR, "out of memory"}));
    } catch (const std::exception& x) {
      send(s, error_message("null", {INTERNAL_ERROR, x.what()}));
    }
  }
  return s.shut_down ? 0 : 1;
}

}  // namespace vardeln
