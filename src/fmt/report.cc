#include "fmt/report.h"

#include <algorithm>

#include "check/table_check.h"
#include "diff/file_uri.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace vardeln {

namespace {

// GitHub's escapes: of a command's message, and of a property's value.
std::string escaped_data(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

std::string escaped_property(std::string_view s) {
  std::string out;
  for (char c : escaped_data(s)) {
    if (c == ':')
      out += "%3A";
    else if (c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

// The rules of a log: each kind of finding, then what is said of a whole
// file.
struct rule {
  const char* id;
  bool error;
  const char* about;
};

std::vector<rule> rules() {
  std::vector<rule> out;
  for (const kind_facts& k : FINDING_KINDS) out.push_back({k.code, k.blocks_rewrite, k.about});
  out.push_back({"not-a-table", true, "A file that holds no table: no start marker line."});
  out.push_back({"unsorted", false, "A table not in its sorted form; a rewrite sorts it."});
  return out;
}

void put_number(std::string& out, size_t n) { out += std::to_string(n); }

// A file's name in a JSON line. A name whose bytes are no UTF-8 loses them
// to U+FFFD in JSON's text, so it is given as well as a URI reference, whose
// percent-encoding gives every byte back.
void put_file_name(std::string& out, std::string_view name) {
  size_t from = out.size();
  put_json_string(out, name);
  const std::string_view replaced = "\xef\xbf\xbd";
  auto count = [&](std::string_view s) {
    size_t n = 0;
    for (size_t at = s.find(replaced); at != std::string_view::npos; at = s.find(replaced, at + 1))
      n++;
    return n;
  };
  if (count(std::string_view(out).substr(from)) == count(name)) return;
  out += ",\"fileUri\":";
  put_json_string(out, uri_reference(name));
}

void put_result(std::string& out, const report_entry& e, size_t rule_index) {
  out += "{\"ruleId\":";
  put_json_string(out, e.code);
  out += ",\"ruleIndex\":";
  put_number(out, rule_index);
  out += e.error ? ",\"level\":\"error\"" : ",\"level\":\"warning\"";
  out += ",\"message\":{\"text\":";
  put_json_string(out, e.message);
  out += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
  put_json_string(out, uri_reference(e.file));
  out += "},\"region\":{\"startLine\":";
  put_number(out, e.line);
  out += ",\"startColumn\":";
  put_number(out, e.char_column);
  out += ",\"endColumn\":";
  put_number(out, e.char_end_column);
  out += "}}}]}";
}

}  // namespace

void put_report_line(output& out, report_format format, const report_entry& e) {
  std::string line;
  if (format == report_format::github) {
    line = std::string(e.error ? "::error" : "::warning") + " file=" + escaped_property(e.file) +
           ",line=" + std::to_string(e.line) + ",col=" + std::to_string(e.char_column) +
           ",endColumn=" + std::to_string(e.char_end_column) +
           ",title=" + escaped_property("vardeln-fmt " + e.code) + "::" + escaped_data(e.message) +
           "\n";
  } else {
    line = "{\"file\":";
    put_file_name(line, e.file);
    line += ",\"line\":" + std::to_string(e.line) + ",\"column\":" + std::to_string(e.column) +
            ",\"endLine\":" + std::to_string(e.line) +
            ",\"endColumn\":" + std::to_string(e.end_column) +
            (e.error ? ",\"severity\":\"error\"" : ",\"severity\":\"warning\"") + ",\"code\":";
    put_json_string(line, e.code);
    line += ",\"message\":";
    put_json_string(line, e.message);
    line += "}\n";
  }
  put(out, line);
}

void put_failure_line(output& out, report_format format, const report_failure& f) {
  std::string line;
  if (format == report_format::github) {
    line = "::error file=" + escaped_property(f.file) +
           ",title=" + escaped_property("vardeln-fmt failure") + "::" + escaped_data(f.message) +
           "\n";
  } else {
    line = "{\"file\":";
    put_file_name(line, f.file);
    line += ",\"severity\":\"error\",\"code\":\"failure\",\"message\":";
    put_json_string(line, f.message);
    line += "}\n";
  }
  put(out, line);
}

void put_sarif(output& out, const std::vector<report_entry>& entries,
               const std::vector<report_failure>& failures, std::string_view version) {
  std::vector<rule> all = rules();
  std::string log =
      "{\"version\":\"2.1.0\",\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\","
      "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"vardeln-fmt\",\"version\":";
  put_json_string(log, version);
  log += ",\"rules\":[";
  for (size_t i = 0; i < all.size(); i++) {
    log += i == 0 ? "{\"id\":" : ",{\"id\":";
    put_json_string(log, all[i].id);
    log += ",\"shortDescription\":{\"text\":";
    put_json_string(log, all[i].about);
    log += all[i].error ? "},\"defaultConfiguration\":{\"level\":\"error\"}}"
                        : "},\"defaultConfiguration\":{\"level\":\"warning\"}}";
  }
  log += "]}},\"columnKind\":\"unicodeCodePoints\",\"results\":[";
  for (size_t i = 0; i < entries.size(); i++) {
    if (i > 0) log += ',';
    size_t index =
        static_cast<size_t>(std::find_if(all.begin(), all.end(),
                                         [&](const rule& r) { return entries[i].code == r.id; }) -
                            all.begin());
    put_result(log, entries[i], index);
  }
  log += "],\"invocations\":[{\"executionSuccessful\":";
  log += failures.empty() ? "true" : "false";
  if (!failures.empty()) {
    log += ",\"toolExecutionNotifications\":[";
    for (size_t i = 0; i < failures.size(); i++) {
      log += i == 0 ? "{\"level\":\"error\",\"message\":{\"text\":"
                    : ",{\"level\":\"error\",\"message\":{\"text\":";
      put_json_string(log, failures[i].message);
      log += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
      put_json_string(log, uri_reference(failures[i].file));
      log += "}}}]}";
    }
    log += "]";
  }
  log += "}]}]}\n";
  put(out, log);
}

size_t char_column(std::string_view text, size_t line, size_t byte_column) {
  size_t start = 0;
  for (size_t n = 1; n < line && start < text.size(); n++) {
    size_t newline = text.find('\n', start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  size_t chars = 1, end = std::min(text.size(), start + byte_column - 1);
  for (size_t i = start; i < end; i += utf8_char_size(text.substr(0, end), i)) chars++;
  return chars;
}

}  // namespace vardeln
