/*
 * Turns JSON-RPC bodies into typed records and writes the server's replies and notifications as
 * JSON text. On the way in, parse_message replaces lone surrogates, parses with RapidJSON, checks
 * the envelope, then lets read_params fill the variant member that the method's kind selects. The
 * readers beneath it take a pointer that may be null, so a missing member at any depth ends as one
 * failed read instead of a crash. On the way out, short fixed replies are built by string
 * concatenation, while ranges and diagnostics are measured first and then written through a raw
 * pointer. Those pointer writers check no bounds, so each size computed beforehand has to cover
 * what is written.
 */
#include "lsp/lsp_messages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <stdexcept>

// A misuse of a value is a fault of this file; it is thrown, and the
// message it came with is answered as an internal error.
#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : throw std::logic_error(#x))
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "text/utf8.h"

namespace vardeln {

namespace {

using value = rapidjson::Value;

// Null in gives null out, and so does a value that is no object, which is what lets calls be
// nested without a check at each level. A member that is present but holds JSON null comes back as
// a non-null pointer, so callers that test only for nullptr treat it as present. The pointer
// refers into the parsed document and is good only while that document lives.
const value* member(const value* obj, const char* name) {
  if (obj == nullptr || !obj->IsObject()) return nullptr;
  auto it = obj->FindMember(name);
  return it == obj->MemberEnd() ? nullptr : &it->value;
}

// Takes the length from the value and not from a terminator, so a string with an escaped NUL
// inside is kept whole. On failure *out keeps what it held.
bool read_string(const value* v, std::string* out) {
  if (v == nullptr || !v->IsString()) return false;
  out->assign(v->GetString(), v->GetStringLength());
  return true;
}

// Both numbers must be unsigned 32-bit integers: -1, 1.5 or a missing member fails the read. Both
// are checked before either is stored, so a failed read leaves *pos as it was.
bool read_position(const value* v, lsp_position* pos) {
  const value *line = member(v, "line"), *character = member(v, "character");
  if (line == nullptr || character == nullptr || !line->IsUint() || !character->IsUint())
    return false;
  pos->line = line->GetUint();
  pos->character = character->GetUint();
  return true;
}

// Stops at the first end that cannot be read; range->start may already be overwritten when this
// returns false. Whether start comes before end is not checked here.
bool read_range(const value* v, lsp_range* range) {
  return read_position(member(v, "start"), &range->start) &&
         read_position(member(v, "end"), &range->end);
}

bool read_version(const value* v, int64_t* version) {
  if (v == nullptr || !v->IsInt64()) return false;
  *version = v->GetInt64();
  return true;
}

// Anything missing or of another type along the path counts as no offer. Entries that are no
// strings are passed over, and the comparison is exact, case included.
bool offers_utf8(const value* params) {
  const value* encodings =
      member(member(member(params, "capabilities"), "general"), "positionEncodings");
  if (encodings == nullptr || !encodings->IsArray()) return false;
  for (const value& e : encodings->GetArray())
    if (e.IsString() && std::string_view(e.GetString(), e.GetStringLength()) == "utf-8")
      return true;
  return false;
}

// Whether a code action request's kinds, where it names any, take in
// quickfixes: "quickfix" itself, or a kind it belongs to ("" is every kind).
bool wants_quickfix(const value* params) {
  // Without a list there is no restriction, so the answer is true; an empty list names no kind and
  // gives false.
  const value* only = member(member(params, "context"), "only");
  if (only == nullptr || !only->IsArray()) return true;
  // Compares the kind with as many leading characters of "quickfix" as it has itself. An empty
  // kind compares equal to the empty prefix; "refactor" has the same length as "quickfix" but
  // differs; "quickfix.x" is longer than the whole word and so cannot match.
  for (const value& kind : only->GetArray())
    if (kind.IsString() && std::string_view("quickfix").substr(0, kind.GetStringLength()) ==
                               std::string_view(kind.GetString(), kind.GetStringLength()))
      return true;
  return false;
}

// Changes are appended in the order of the array. When one is malformed the read fails, but those
// before it stay in *changes, so the vector is of use only after true.
bool read_changes(const value* v, std::vector<text_change>* changes) {
  if (v == nullptr || !v->IsArray()) return false;
  for (const value& c : v->GetArray()) {
    text_change change;
    if (!read_string(member(&c, "text"), &change.text)) return false;
    // Without a range the change keeps its default of replacing the whole text. A range that is
    // present but unreadable, null included, fails the read instead of being taken for a whole
    // replacement, which would wipe the document.
    if (const value* range = member(&c, "range")) {
      if (!read_range(range, &change.range)) return false;
      change.whole = false;
    }
    changes->push_back(std::move(change));
  }
  return true;
}

// Reads the initialize request's params: what the client can do, and its
// workspace.
void read_initialize(const value* params, initialize_params* m) {
  // Nothing in here can fail: whatever is absent or of the wrong type leaves its flag false or its
  // list empty, so even missing params give a usable record.
  m->offers_utf8 = offers_utf8(params);
  m->takes_actions =
      member(member(member(member(params, "capabilities"), "textDocument"), "codeAction"),
             "codeActionLiteralSupport") != nullptr;
  const value* text_document = member(member(params, "capabilities"), "textDocument");
  // Presence alone decides here, as for takes_actions above, whereas symbol_tree and watches_files
  // need a boolean that is true.
  m->pulls = member(text_document, "diagnostic") != nullptr;
  const value* tree =
      member(member(text_document, "documentSymbol"), "hierarchicalDocumentSymbolSupport");
  m->symbol_tree = tree != nullptr && tree->IsBool() && tree->GetBool();
  const value* folders = member(params, "workspaceFolders");
  std::string uri;
  // An array of folders wins even if it is empty, and rootUri is then not looked at. Only where
  // workspaceFolders is absent, null or otherwise no array does rootUri serve as the single
  // folder. Entries without a string uri are skipped.
  if (folders != nullptr && folders->IsArray()) {
    for (const value& f : folders->GetArray())
      if (read_string(member(&f, "uri"), &uri)) m->folders.push_back(uri);
  } else if (read_string(member(params, "rootUri"), &uri)) {
    m->folders.push_back(uri);
  }
  const value* watched =
      member(member(member(member(params, "capabilities"), "workspace"), "didChangeWatchedFiles"),
             "dynamicRegistration");
  m->watches_files = watched != nullptr && watched->IsBool() && watched->GetBool();
  std::string line_ends;
  m->lf_text =
      read_string(member(member(params, "initializationOptions"), "lineEnds"), &line_ends) &&
      line_ends == "lf";
}

// Returns null when all entries were read, else the name of the faulty member. One bad entry fails
// the whole notification. files_come_or_go is set by any single creation or deletion and is not
// reset by later entries; a uri listed twice is kept twice.
const char* read_watched_files(const value* params, watched_files_params* m) {
  const value* changes = member(params, "changes");
  if (changes == nullptr || !changes->IsArray()) return "changes";
  std::string uri;
  for (const value& c : changes->GetArray()) {
    const value* type = member(&c, "type");
    if (!read_string(member(&c, "uri"), &uri) || type == nullptr || !type->IsInt())
      return "changes";
    m->changed_files.push_back(uri);
    // 1 created, 2 changed, 3 deleted.
    if (type->GetInt() != 2) m->files_come_or_go = true;
  }
  return nullptr;
}

// Reads the document's uri, and what else the params of its kind hold;
// returns the first that is missing or of the wrong kind, or nothing.
const char* read_document(const value* params, document_params* m) {
  return read_string(member(member(params, "textDocument"), "uri"), &m->uri) ? nullptr
                                                                             : "textDocument.uri";
}

// The checks run in a fixed order and stop at the first failure, so the caller reports one name.
// That name is a string literal and needs no freeing.
const char* read_document(const value* params, did_open_params* m) {
  const value* document = member(params, "textDocument");
  if (!read_string(member(document, "uri"), &m->uri)) return "textDocument.uri";
  if (!read_string(member(document, "text"), &m->text)) return "textDocument.text";
  if (!read_version(member(document, "version"), &m->version)) return "textDocument.version";
  return nullptr;
}

const char* read_document(const value* params, did_change_params* m) {
  const value* document = member(params, "textDocument");
  if (!read_string(member(document, "uri"), &m->uri)) return "textDocument.uri";
  if (!read_version(member(document, "version"), &m->version)) return "textDocument.version";
  if (!read_changes(member(params, "contentChanges"), &m->changes)) return "contentChanges";
  return nullptr;
}

// The params of a request about a place in the document: its uri, then
// where, as read; null where the uri is read, else what is missing.
template <typename P, typename read_fn>
const char* read_place(const value* params, P* m, const char* what, read_fn read) {
  // The uri goes through a document_params so that the plain overload does the reading and names
  // the error; P needs only a uri member. The argument what serves both as the member to look up
  // and as the name reported when read refuses it.
  document_params d;
  if (const char* bad = read_document(params, &d)) return bad;
  m->uri = std::move(d.uri);
  return read(member(params, what)) ? nullptr : what;
}

const char* read_document(const value* params, code_action_params* m) {
  // Read first and apart, since the kinds are optional and cannot make the params wrong.
  m->wants_quickfix = wants_quickfix(params);
  return read_place(params, m, "range", [&](const value* v) { return read_range(v, &m->range); });
}

const char* read_document(const value* params, hover_params* m) {
  return read_place(params, m, "position",
                    [&](const value* v) { return read_position(v, &m->position); });
}

// Reads the params of a method as its kind says into *out; returns the
// first that is missing or of the wrong kind, or nothing.
const char* read_params(const value* params, params_kind kind, method_params* out) {
  // Each case emplaces its record before reading, so the variant already has the kind's type, with
  // default or partly filled fields, even if the read then fails. For none the variant is left as
  // it is. A null params is passed on, because the readers get at it through member().
  switch (kind) {
    case params_kind::none:
      return nullptr;
    case params_kind::initialize:
      read_initialize(params, &out->emplace<initialize_params>());
      return nullptr;
    case params_kind::document:
      return read_document(params, &out->emplace<document_params>());
    case params_kind::did_open:
      return read_document(params, &out->emplace<did_open_params>());
    case params_kind::did_change:
      return read_document(params, &out->emplace<did_change_params>());
    case params_kind::code_action:
      return read_document(params, &out->emplace<code_action_params>());
    case params_kind::hover:
      return read_document(params, &out->emplace<hover_params>());
    case params_kind::query: {
      query_params& q = out->emplace<query_params>();
      return read_string(member(params, "query"), &q.query) ? nullptr : "query";
    }
    case params_kind::watched_files:
      return read_watched_files(params, &out->emplace<watched_files_params>());
  }
  return nullptr;
}

// The result is false in every case, so that parse_message can fill in the error and return in one
// statement.
bool fail(lsp_error* e, int code, std::string message) {
  e->code = code;
  e->message = std::move(message);
  return false;
}

// Most of what the server writes goes through a pointer into room made
// beforehand (text/json_text.h).
constexpr size_t NUMBER_ROOM = 20;

// Most numbers here are lines and columns of a table, of a few digits.
char* put_number(char* p, uint64_t n) {
  // Short numbers are written by hand, longer ones by to_chars. For 407 the end is p + 3 and the
  // digits go in from the back: 7, 0, 4. The pointer returned is one past the last digit, and no
  // terminator is written. The caller must have NUMBER_ROOM bytes free: the largest 64-bit value
  // has 20 digits.
  if (n < 10) {
    *p++ = static_cast<char>('0' + n);
    return p;
  }
  if (n < 1000) {
    char* end = p + (n < 100 ? 2 : 3);
    for (char* q = end; q > p; n /= 10) *--q = static_cast<char>('0' + n % 10);
    return end;
  }
  return std::to_chars(p, p + NUMBER_ROOM, n).ptr;
}

constexpr std::string_view POSITION_LINE = "{\"line\":", POSITION_CHARACTER = ",\"character\":";
// The most bytes that put_range can write. The 20 covers its own text, 9 for the start label, 7
// for the end label and 1 for the brace; each position then takes 8 + 13 + 1 and two numbers of up
// to 20 digits. That makes 20 + 2 * 62 = 144. Lengthening a label in put_range needs the 20 looked
// at again.
constexpr size_t RANGE_ROOM =
    20 + 2 * (POSITION_LINE.size() + POSITION_CHARACTER.size() + 1 + 2 * NUMBER_ROOM);

// Returns the new write position, as the other pointer writers do, so that calls can be nested and
// chained.
char* put_position(char* p, const lsp_position& pos) {
  p = put_number(put_raw(p, POSITION_LINE), pos.line);
  p = put_number(put_raw(p, POSITION_CHARACTER), pos.character);
  *p++ = '}';
  return p;
}

char* put_range(char* p, const lsp_range& r) {
  p = put_position(put_raw(p, "{\"start\":"), r.start);
  p = put_position(put_raw(p, ",\"end\":"), r.end);
  *p++ = '}';
  return p;
}

constexpr std::string_view DIAGNOSTIC_SEVERITY = ",\"severity\":", DIAGNOSTIC_CODE = ",\"code\":",
                           DIAGNOSTIC_MESSAGE = ",\"source\":\"vardeln-fmt\",\"message\":";

// Works in two passes: the first adds up an upper bound for all entries, the second writes them.
// The 2 is for the brackets, and the 16 per entry covers the opening with its comma, 10 bytes, and
// the closing brace. A field added to the second pass must be added to the sum as well, or the
// writes run past the room.
void put_diagnostics(std::string& out, const std::vector<lsp_diagnostic>& diagnostics) {
  size_t room = 2;
  for (const lsp_diagnostic& d : diagnostics)
    room += 16 + RANGE_ROOM + DIAGNOSTIC_SEVERITY.size() + NUMBER_ROOM + DIAGNOSTIC_CODE.size() +
            json_room(d.code) + DIAGNOSTIC_MESSAGE.size() + json_room(d.message);
  put_in_room(out, room, [&](char* p) {
    *p++ = '[';
    for (size_t i = 0; i < diagnostics.size(); i++) {
      const lsp_diagnostic& d = diagnostics[i];
      p = put_range(put_raw(p, i == 0 ? "{\"range\":" : ",{\"range\":"), d.range);
      p = put_number(put_raw(p, DIAGNOSTIC_SEVERITY), static_cast<uint64_t>(d.severity));
      p = put_json_chars(put_raw(p, DIAGNOSTIC_CODE), d.code);
      p = put_json_chars(put_raw(p, DIAGNOSTIC_MESSAGE), d.message);
      *p++ = '}';
    }
    *p++ = ']';
    return p;
  });
}

// The value of four hex digits at s, or -1.
long hex4(std::string_view s) {
  // Looks at the first four characters only and ignores what follows, so callers can hand over the
  // rest of the body. Too few characters and a wrong digit both give -1; "d83d" gives 0xd83d.
  if (s.size() < 4) return -1;
  long v = 0;
  for (size_t i = 0; i < 4; i++) {
    char c = s[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The body with each escaped surrogate that is not one of a pair written as
// \ufffd: valid JSON, which RapidJSON would refuse whole; the document then
// holds U+FFFD there. Where there is none, the body as it is.
std::string_view lone_surrogates_replaced(std::string_view body, std::string* storage) {
  bool any = false;
  for (size_t p = body.find("\\u"); p != std::string_view::npos && !any;
       p = body.find("\\u", p + 1))
    any = p + 2 < body.size() && (body[p + 2] == 'd' || body[p + 2] == 'D');
  if (!any) return body;
  std::string& out = *storage;
  out.reserve(body.size());
  bool in_string = false;
  // Tracks whether it is inside a string, as escapes mean something only there. The result is
  // either the body itself or a view of *storage, so storage must outlive its use. A replacement
  // has six bytes, like the escape it replaces, so the length stays the same and a parse error's
  // byte offset also fits the body as received.
  for (size_t i = 0; i < body.size(); i++) {
    char c = body[i];
    if (!in_string || c != '\\') {
      if (c == '"') in_string = !in_string;
      out += c;
      continue;
    }
    // An escape inside a string.
    long u = i + 1 < body.size() && body[i + 1] == 'u' ? hex4(body.substr(i + 2)) : -1;
    if (u < 0xd800 || u > 0xdfff) {
      out.append(body.substr(i, std::min<size_t>(2, body.size() - i)));
      i++;
      continue;
    }
    bool pair = u <= 0xdbff && body.compare(i + 6, 2, "\\u") == 0;
    long low = pair ? hex4(body.substr(i + 8)) : -1;
    if (pair && low >= 0xdc00 && low <= 0xdfff) {
      out.append(body.substr(i, 12));
      // Together with the loop's own step this passes all twelve bytes of the pair; the other
      // branch passes six, so that whatever follows a lone surrogate is looked at afresh.
      i += 11;
    } else {
      out += "\\ufffd";
      i += 5;
    }
  }
  return out;
}

}  // namespace

bool parse_message(std::string_view raw, params_kind (*params_of)(std::string_view method),
                   lsp_message* m, lsp_error* e) {
  // The iterative parser keeps its state on the heap, so deeply nested input does not use up the
  // call stack. The encoding check makes invalid UTF-8 a parse error, so strings read further on
  // are valid UTF-8.
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  std::string storage;
  std::string_view body = lone_surrogates_replaced(raw, &storage);
  rapidjson::Document d;
  d.Parse<FLAGS>(body.data(), body.size());
  if (d.HasParseError())
    return fail(e, PARSE_ERROR,
                std::string("not JSON, at byte ") + std::to_string(d.GetErrorOffset()) + ": " +
                    rapidjson::GetParseError_En(d.GetParseError()));
  if (!d.IsObject()) return fail(e, INVALID_REQUEST, "a message is a JSON object");
  const value* method = member(&d, "method");
  // Responses are told apart before the checks on version and method, since they have no method
  // and would be refused below. Without result or error either, the message goes on and fails as a
  // request without a method.
  if (method == nullptr && (member(&d, "result") != nullptr || member(&d, "error") != nullptr)) {
    // Of the server's own requests, only its watch of files is asked.
    m->kind = lsp_message::response;
    std::string id;
    m->watch_granted = read_string(member(&d, "id"), &id) && id == WATCH_REQUEST_ID &&
                       member(&d, "error") == nullptr;
    return true;
  }
  // The id is read ahead of the other checks so that an error found later can still be answered
  // with it. A message without one keeps the default kind, notification. The id is stored as JSON
  // text: 7 stays 7 and a string gets its quotes back, ready to be pasted into the reply. A null
  // or fractional id is refused, with m->id still "null".
  if (const value* id = member(&d, "id")) {
    m->kind = lsp_message::request;
    if (id->IsInt64())
      m->id = std::to_string(id->GetInt64());
    else if (id->IsUint64())
      m->id = std::to_string(id->GetUint64());
    else if (id->IsString())
      m->id = json_string({id->GetString(), id->GetStringLength()});
    else
      return fail(e, INVALID_REQUEST, "an id is an integer or a string");
  }
  std::string version;
  if (!read_string(member(&d, "jsonrpc"), &version) || version != "2.0")
    return fail(e, INVALID_REQUEST, "not a JSON-RPC 2.0 message");
  if (method == nullptr) return fail(e, INVALID_REQUEST, "a request without a method");
  if (!read_string(method, &m->method)) return fail(e, INVALID_REQUEST, "a method is a string");
  const value* params = member(&d, "params");
  // A null is taken for no params, as some clients send it.
  if (params != nullptr && !params->IsObject() && !params->IsArray() && !params->IsNull())
    return fail(e, INVALID_REQUEST, "params are an object or an array");
  // params_of needs m->method, so this comes after the method is read. Params given as an array
  // get this far, but member() finds nothing in them, so a kind with required members reports its
  // first one as missing.
  if (const char* bad = read_params(params, params_of(m->method), &m->params))
    return fail(e, INVALID_PARAMS, "wrong params for " + m->method + ": " + bad);
  return true;
}

// Both arguments must be JSON already and are pasted in unescaped: an id as parse_message stored
// it, and a finished result.
std::string result_message(std::string_view id, std::string_view result) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::string(id) + ",\"result\":" + std::string(result) +
         "}";
}

// The message is plain text and is quoted and escaped here, unlike the id.
std::string error_message(std::string_view id, const lsp_error& e) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::string(id) +
         ",\"error\":{\"code\":" + std::to_string(e.code) +
         ",\"message\":" + json_string(e.message) + "}}";
}

// The 2 under "change" asks for changes as edited ranges, which read_changes then reads.
// Diagnostics on request are announced only if pull is set. The leading std::string makes each + a
// string concatenation, as two literals cannot be added.
std::string initialize_result(position_encoding enc, std::string_view version, bool pull) {
  return std::string("{\"capabilities\":{\"positionEncoding\":") +
         (enc == position_encoding::utf8 ? "\"utf-8\"" : "\"utf-16\"") +
         ",\"textDocumentSync\":{\"openClose\":true,\"change\":2,\"save\":{\"includeText\":false}},"
         "\"documentFormattingProvider\":true,"
         "\"codeActionProvider\":{\"codeActionKinds\":[\"quickfix\"]},"
         "\"documentSymbolProvider\":true,\"foldingRangeProvider\":true,\"hoverProvider\":true,"
         "\"workspaceSymbolProvider\":true" +
         (pull ? std::string(",\"diagnosticProvider\":{\"interFileDependencies\":false,"
                             "\"workspaceDiagnostics\":false}")
               : std::string()) +
         "},"
         "\"serverInfo\":{\"name\":\"vardeln-fmt\",\"version\":" +
         json_string(version) + "}}";
}

void put_range(std::string& out, const lsp_range& r) {
  put_in_room(out, RANGE_ROOM, [&](char* p) { return put_range(p, r); });
}

void put_diagnostics_json(std::string& out, const std::vector<lsp_diagnostic>& diagnostics) {
  put_diagnostics(out, diagnostics);
}

namespace {

// Appends to out, so the caller can write the envelope around it in the same buffer. The version
// is signed and goes through to_string, because put_number takes only unsigned values.
void put_diagnostics_params(std::string& out, std::string_view uri, int64_t version,
                            const std::vector<lsp_diagnostic>& diagnostics) {
  out += "{\"uri\":";
  put_json_string(out, uri);
  out += ",\"version\":";
  out += std::to_string(version);
  out += ",\"diagnostics\":";
  put_diagnostics(out, diagnostics);
  out += '}';
}

}  // namespace

void put_diagnostics_notification(std::string& out, std::string_view uri, int64_t version,
                                  const std::vector<lsp_diagnostic>& diagnostics) {
  out += "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":";
  put_diagnostics_params(out, uri, version, diagnostics);
  out += '}';
}

// Keeps the order of the edits and puts the comma in front of every entry but the first; no edits
// give "[]".
std::string edits_json(const std::vector<text_edit>& edits) {
  std::string out = "[";
  for (size_t i = 0; i < edits.size(); i++) {
    out += i == 0 ? "{\"range\":" : ",{\"range\":";
    put_range(out, edits[i].range);
    out += ",\"newText\":" + json_string(edits[i].text) + "}";
  }
  return out + "]";
}

std::string code_action_json(std::string_view title, std::string_view uri,
                             const std::vector<text_edit>& edits,
                             const std::vector<lsp_diagnostic>& diagnostics) {
  // The uri is written as a key of "changes", so the edits apply to that one document. The three
  // braces at the end close changes, edit and the action itself.
  std::string out = "{\"title\":" + json_string(title) + ",\"kind\":\"quickfix\",\"diagnostics\":";
  put_diagnostics(out, diagnostics);
  return out + ",\"isPreferred\":true,\"edit\":{\"changes\":{" + json_string(uri) + ":" +
         edits_json(edits) + "}}}";
}

}  // namespace vardeln
