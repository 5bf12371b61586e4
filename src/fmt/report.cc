/*
 * Writes findings and failures in the forms that CI systems parse. put_report_line and
 * put_failure_line write one record a call, while put_sarif, put_gitlab and put_junit build a
 * whole document in a string and hand it to put once. File names and messages go through the
 * escaping of their format on the way: escaped_data and escaped_property, put_json_string or
 * xml_text. The formats differ in their columns: GitHub and SARIF get characters, JSON lines and
 * JUnit get bytes, and GitLab gets the line alone.
 */
#include "fmt/report.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>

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
    // The '%' is escaped too, so that a message that holds the text "%0A" is not read back as a
    // line break.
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
  // A property ends at a ',' and the properties at "::", so both characters are escaped on top.
  // The first pass adds neither of them, and this one leaves its '%' alone: "C:/a,b" becomes
  // "C%3A/a%2Cb".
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
  // put_sarif looks up an entry's code by this id, so the two must be spelled alike.
  const char* id;
  bool error;
  const char* about;
};

// The order counts: put_sarif writes this list as the log's rules, and each result names its rule
// by position in it.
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
  // out already holds the start of the record, so only what is appended from here on is counted.
  size_t from = out.size();
  put_json_string(out, name);
  const std::string_view replaced = "\xef\xbf\xbd";
  auto count = [&](std::string_view s) {
    size_t n = 0;
    for (size_t at = s.find(replaced); at != std::string_view::npos; at = s.find(replaced, at + 1))
      n++;
    return n;
  };
  // A name may hold a real U+FFFD, so finding one in the output proves nothing; only more of them
  // than the name had shows that bytes were replaced. The name "a\xff" has none and its JSON text
  // one, so fileUri is added.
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
  // No endLine is given, since SARIF takes the start line for it and an entry ends on its own
  // line. The columns are in code points, as the columnKind that put_sarif writes declares; the
  // two must change together.
  out += "},\"region\":{\"startLine\":";
  put_number(out, e.line);
  out += ",\"startColumn\":";
  put_number(out, e.char_column);
  out += ",\"endColumn\":";
  put_number(out, e.char_end_column);
  out += "}}}]}";
}

// Two FNV-1a hashes of 64 bits, with two offsets, as 32 hexadecimal digits:
// a fingerprint that every build and system makes alike.
std::string fingerprint(std::string_view bytes) {
  static const char HEX[] = "0123456789abcdef";
  uint64_t h[2] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u};
  std::string out;
  for (uint64_t& x : h) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // make the hash differ between systems. The product wraps at 64 bits, as unsigned arithmetic
    // does.
    for (char c : bytes) x = (x ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    // Goes from the top four bits to the lowest, 16 digits for each hash, leading zeros kept, so
    // the length is fixed.
    for (int shift = 60; shift >= 0; shift -= 4) out += HEX[(x >> shift) & 15];
  }
  return out;
}

void put_gitlab_issue(std::string& out, std::string_view file, size_t line, std::string_view code,
                      std::string_view message, const char* severity, size_t seen_before) {
  // GitLab places an issue by its path from the top of the work tree, as
  // its diffs name files: a walk of "." names them "./t.tbl".
  while (file.substr(0, 2) == "./") file.remove_prefix(2);
  // The caller starts out with "[" alone, so a size above 1 means that an issue is there already
  // and a comma is due.
  out += out.size() > 1 ? ",{\"description\":" : "{\"description\":";
  put_json_string(out, message);
  out += ",\"check_name\":";
  put_json_string(out, "vardeln-fmt/" + std::string(code));
  // The zero bytes keep the fields apart, so that "ab" with "c" does not hash as "a" with "bc".
  // The line is left out on purpose. Any change to this key gives every known finding a new
  // fingerprint, and GitLab would take them all for new issues.
  std::string key = std::string(file) + '\0' + std::string(code) + '\0' + std::string(message) +
                    '\0' + std::to_string(seen_before);
  out += ",\"fingerprint\":\"" + fingerprint(key) + "\",\"severity\":\"" + severity +
         "\",\"location\":{\"path\":";
  put_json_string(out, file);
  out += ",\"lines\":{\"begin\":" + std::to_string(line) + "}}}";
}

// Text in XML, in attributes and elements alike: its markup escaped, bytes
// that are no UTF-8 and characters that XML 1.0 does not take (controls but
// tab, LF and CR) made U+FFFD, and CR and LF as references, so that an
// attribute keeps them.
std::string xml_text(std::string_view s) {
  static const std::pair<char, const char*> ESCAPES[] = {
      {'&', "&amp;"},  {'<', "&lt;"},   {'>', "&gt;"}, {'"', "&quot;"},
      {'\n', "&#10;"}, {'\r', "&#13;"}, {'\t', "&#9;"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A size of 1 for a byte from 0x80 up marks one that is no valid UTF-8; the loop then steps by
    // that one byte, so each bad byte gives its own U+FFFD.
    size_t n = utf8_char_size(s, i);
    auto escape = std::find_if(std::begin(ESCAPES), std::end(ESCAPES),
                               [&](const auto& e) { return e.first == s[i]; });
    // The table is asked first, as tab, LF and CR would otherwise fall under the controls below
    // 0x20 and be replaced.
    if (escape != std::end(ESCAPES))
      out += escape->second;
    else if (c < 0x20 || (c >= 0x80 && n == 1) || (n == 3 && s.substr(i, 3) >= "\xef\xbf\xbe"))
      out += "\xef\xbf\xbd";  // U+FFFE and U+FFFF are no characters of XML either
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

// Every format but github comes out as a JSON line here, so the caller must keep the other formats
// away.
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
    // These are the byte columns, unlike the character columns of the GitHub command above.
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

// A failure concerns the file as a whole, so neither form gives a line or a column.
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
    // A code without a rule would give all.size(), an index past the rules array, so a new code
    // needs its entry in rules() as well.
    size_t index =
        static_cast<size_t>(std::find_if(all.begin(), all.end(),
                                         [&](const rule& r) { return entries[i].code == r.id; }) -
                            all.begin());
    put_result(log, entries[i], index);
  }
  log += "],\"invocations\":[{\"executionSuccessful\":";
  // Only a failure makes the run unsuccessful; findings, errors among them, leave it true.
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

void put_gitlab(output& out, const std::vector<report_entry>& entries,
                const std::vector<report_failure>& failures) {
  std::string report = "[";
  std::unordered_map<std::string, size_t> seen;
  // The count is taken before it is raised: the first of several like findings in a file gets 0
  // and the next 1, which keeps their fingerprints apart.
  for (const report_entry& e : entries)
    put_gitlab_issue(report, e.file, e.line, e.code, e.message, e.error ? "major" : "minor",
                     seen[e.file + '\0' + e.code + '\0' + e.message]++);
  for (const report_failure& f : failures)
    put_gitlab_issue(report, f.file, 1, "failure", f.message, "critical",
                     seen[f.file + '\0' + f.message]++);
  put(out, report + "]\n");
}

void put_junit(output& out, const std::vector<std::string>& read,
               const std::vector<report_entry>& entries,
               const std::vector<report_failure>& failures) {
  // Each file once, in the order that the run came to it.
  std::vector<std::string> files;
  // From a file's name to its position in files, which is also its position in cases.
  std::unordered_map<std::string, size_t> index;
  auto add = [&](const std::string& f) {
    // The position is taken before push_back, so it is the one that the new name gets; a name
    // already there is left where it stands.
    if (index.emplace(f, files.size()).second) files.push_back(f);
  };
  for (const std::string& f : read) add(f);
  // Every file named below has to be in index by then: its operator[] would give an unknown name
  // position 0 and so book the finding on the first file.
  for (const report_entry& e : entries) add(e.file);
  for (const report_failure& f : failures) add(f.file);
  std::vector<std::string> cases(files.size());
  // Warnings become failure elements too, told apart only by the text. A file with several
  // findings gets them all in its one testcase.
  for (const report_entry& e : entries)
    cases[index[e.file]] +=
        "<failure type=\"" + xml_text(e.code) + "\" message=\"" + xml_text(e.message) + "\">" +
        xml_text(e.file) + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " +
        (e.error ? "error: " : "warning: ") + xml_text(e.message) + "</failure>";
  for (const report_failure& f : failures)
    cases[index[f.file]] += "<error type=\"failure\" message=\"" + xml_text(f.message) + "\">" +
                            xml_text(f.message) + "</error>";
  std::string report = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // tests counts files but failures counts findings, so one file with three findings gives 1 and
  // 3. The single testsuite below repeats the same totals.
  report += "<testsuites name=\"vardeln-fmt --check\" tests=\"" + std::to_string(files.size()) +
            "\" failures=\"" + std::to_string(entries.size()) + "\" errors=\"" +
            std::to_string(failures.size()) + "\">\n";
  report += "<testsuite name=\"vardeln-fmt --check\" tests=\"" + std::to_string(files.size()) +
            "\" failures=\"" + std::to_string(entries.size()) + "\" errors=\"" +
            std::to_string(failures.size()) + "\">\n";
  // A file without findings or failures gets an empty testcase, which JUnit's readers take as
  // passed.
  for (size_t i = 0; i < files.size(); i++)
    report += "<testcase classname=\"vardeln-fmt\" name=\"" + xml_text(files[i]) + "\">" +
              cases[i] + "</testcase>\n";
  put(out, report + "</testsuite>\n</testsuites>\n");
}

size_t char_column(std::string_view text, size_t line, size_t byte_column) {
  size_t start = 0;
  // Where the text has fewer lines than asked for, start stops at its end and the result is 1.
  for (size_t n = 1; n < line && start < text.size(); n++) {
    size_t newline = text.find('\n', start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  // byte_column must be at least 1, as the subtraction is unsigned. With a two-byte letter first
  // in the line, byte column 3 puts end 2 bytes after start; the loop runs once and gives
  // character 2.
  size_t chars = 1, end = std::min(text.size(), start + byte_column - 1);
  for (size_t i = start; i < end; i += utf8_char_size(text.substr(0, end), i)) chars++;
  return chars;
}

}  // namespace vardeln
