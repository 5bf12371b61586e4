// The machine-readable reports: GitHub's escapes, JSON lines, the URIs and
// the character columns of a SARIF log.
#include "fmt/report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diff/file_uri.h"

namespace {

std::string line_of(vardeln::report_format format, const vardeln::report_entry& e) {
  std::string written;
  vardeln::output out;
  vardeln::open_output(out, &written);
  vardeln::put_report_line(out, format, e);
  vardeln::flush(out);
  return written;
}

vardeln::report_entry entry(std::string file, std::string message) {
  vardeln::report_entry e;
  e.file = std::move(file);
  e.line = 7;
  e.column = 3;
  e.end_column = 6;
  e.char_column = 2;
  e.char_end_column = 5;
  e.error = true;
  e.code = "order";
  e.message = std::move(message);
  return e;
}

// A property escapes what ends it (',' and ':') besides what the message
// escapes ('%' first, CR, LF); the message keeps its colons and commas.
TEST(Report, GitHubEscapes) {
  EXPECT_EQ(line_of(vardeln::report_format::github, entry("a,b:c%d.tbl", "x: 50%, y\r\nz")),
            "::error file=a%2Cb%3Ac%25d.tbl,line=7,col=2,endColumn=5,title=vardeln-fmt "
            "order::x: 50%25, y%0D%0Az\n");
  vardeln::report_entry warning = entry("t.tbl", "m");
  warning.error = false;
  EXPECT_EQ(line_of(vardeln::report_format::github, warning),
            "::warning file=t.tbl,line=7,col=2,endColumn=5,title=vardeln-fmt order::m\n");
}

// A JSON line gives the byte columns, as the text does.
TEST(Report, JsonLines) {
  EXPECT_EQ(line_of(vardeln::report_format::json, entry("d/\"q\".tbl", "key '\xc3\xa9' \\")),
            "{\"file\":\"d/\\\"q\\\".tbl\",\"line\":7,\"column\":3,\"endLine\":7,\"endColumn\":6,"
            "\"severity\":\"error\",\"code\":\"order\",\"message\":\"key '\xc3\xa9' \\\\\"}\n");
}

// A name that is no UTF-8 keeps its bytes in a JSON line, as a URI
// reference beside the name as text.
TEST(Report, JsonNamesThatAreNoUtf8) {
  EXPECT_EQ(line_of(vardeln::report_format::json, entry("d/\xff.tbl", "m")).substr(0, 48),
            "{\"file\":\"d/\xef\xbf\xbd.tbl\",\"fileUri\":\"d/%FF.tbl\",\"line\"");
  EXPECT_EQ(line_of(vardeln::report_format::json, entry("\xef\xbf\xbd.tbl", "m")).substr(0, 24),
            "{\"file\":\"\xef\xbf\xbd.tbl\",\"line\"");
}

// Columns count the bytes of a line; a log counts its characters.
TEST(Report, CharacterColumns) {
  std::string text = "ab\r\n\xc3\xa9\xf0\x9f\x98\x80x\r\nlast";
  EXPECT_EQ(vardeln::char_column(text, 1, 1), 1u);
  EXPECT_EQ(vardeln::char_column(text, 1, 3), 3u);
  EXPECT_EQ(vardeln::char_column(text, 2, 3), 2u);  // after é
  EXPECT_EQ(vardeln::char_column(text, 2, 7), 3u);  // after é and 😀
  EXPECT_EQ(vardeln::char_column(text, 2, 8), 4u);
  EXPECT_EQ(vardeln::char_column(text, 3, 5), 5u);
  EXPECT_EQ(vardeln::char_column(text, 9, 1), 1u);  // past the last line
}

}  // namespace

// A log of a run that failed says so in its invocation, with a notification
// for each failure; one that did not says it ran through.
TEST(Report, SarifInvocations) {
  std::string text;
  vardeln::output out;
  vardeln::open_output(out, &text);
  vardeln::put_sarif(out, {}, {}, "1");
  vardeln::put_sarif(out, {}, {{"a\\b.tbl", "vardeln-fmt: a: gone"}, {"/c.tbl", "m"}}, "1");
  vardeln::flush(out);
  size_t second = text.find('\n') + 1;
  EXPECT_NE(text.find("\"results\":[],\"invocations\":[{\"executionSuccessful\":true}]}]}\n"),
            std::string::npos);
  EXPECT_EQ(
      text.substr(text.find("\"invocations\"", second)),
      "\"invocations\":[{\"executionSuccessful\":false,\"toolExecutionNotifications\":["
      "{\"level\":\"error\",\"message\":{\"text\":\"vardeln-fmt: a: gone\"},\"locations\":[{"
      "\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"" +
          std::string(vardeln::uri_reference("a\\b.tbl")) +
          "\"}}}]},{\"level\":\"error\",\"message\":{\"text\":\"m\"},\"locations\":[{"
          "\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"file:///c.tbl\"}}}]}]}]}]}\n");
}

namespace {

std::string whole(const std::function<void(vardeln::output&)>& put) {
  std::string text;
  vardeln::output out;
  vardeln::open_output(out, &text);
  put(out);
  vardeln::flush(out);
  return text;
}

}  // namespace

// GitLab's issues: a major one for an error, a minor one for a warning, a
// critical one for a failure, each at its line. A fingerprint is the same
// wherever the finding's line is, and differs for the same finding again
// in the file, or in another file.
TEST(Report, GitLabIssues) {
  vardeln::report_entry warning = entry("t.tbl", "m");
  warning.error = false;
  vardeln::report_entry moved = warning;
  moved.line = 9;
  std::string one = whole([&](vardeln::output& out) {
    vardeln::put_gitlab(out, {entry("a \"q\".tbl", "key '\xc3\xa9'"), warning},
                        {{"b.tbl", "gone"}});
  });
  EXPECT_EQ(
      one,
      "[{\"description\":\"key '\xc3\xa9'\",\"check_name\":\"vardeln-fmt/order\","
      "\"fingerprint\":\"" +
          one.substr(one.find("\"fingerprint\":\"") + 15, 32) +
          "\",\"severity\":\"major\",\"location\":{\"path\":\"a \\\"q\\\".tbl\","
          "\"lines\":{\"begin\":7}}},{\"description\":\"m\",\"check_name\":\"vardeln-fmt/"
          "order\",\"fingerprint\":\"" +
          one.substr(one.find("\"fingerprint\":\"", one.find("\"m\"")) + 15, 32) +
          "\",\"severity\":\"minor\",\"location\":{\"path\":\"t.tbl\",\"lines\":{\"begin\":7}}},"
          "{\"description\":\"gone\",\"check_name\":\"vardeln-fmt/failure\",\"fingerprint\":\"" +
          one.substr(one.rfind("\"fingerprint\":\"") + 15, 32) +
          "\",\"severity\":\"critical\",\"location\":{\"path\":\"b.tbl\",\"lines\":{\"begin\":1}}}]"
          "\n");
  auto prints = [](const std::string& report) {
    std::vector<std::string> out;
    for (size_t at = report.find("\"fingerprint\":\""); at != std::string::npos;
         at = report.find("\"fingerprint\":\"", at + 1))
      out.push_back(report.substr(at + 15, 32));
    return out;
  };
  std::vector<std::string> a = prints(whole([&](vardeln::output& out) {
    vardeln::put_gitlab(out, {warning, warning, entry("u.tbl", "m")}, {});
  }));
  moved.file = "./t.tbl";  // as a walk of "." names it
  std::vector<std::string> b =
      prints(whole([&](vardeln::output& out) { vardeln::put_gitlab(out, {moved}, {}); }));
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0], b[0]) << "a finding whose line moved, its file named from .";
  EXPECT_NE(a[0], a[1]) << "the same finding again";
  EXPECT_NE(a[0], a[2]) << "in another file";
  for (const std::string& f : a)
    EXPECT_EQ(f.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(whole([&](vardeln::output& out) { vardeln::put_gitlab(out, {}, {}); }), "[]\n");
}

// A JUnit report: a testcase for each file read, in turn, then each file
// named only by a finding or a failure; its text and names escaped as XML
// takes them, bytes that are no UTF-8 or no character of XML made U+FFFD.
TEST(Report, JUnitTestcases) {
  vardeln::report_entry odd = entry("<&>.tbl", std::string("a\"b\x01"
                                                           "c\xff\r\n"));
  odd.column = 2;
  EXPECT_EQ(
      whole([&](vardeln::output& out) {
        vardeln::put_junit(out, {"ok.tbl", "<&>.tbl"}, {odd, entry("-", "m")},
                           {{"gone.tbl", "vardeln-fmt: gone.tbl: No such file"}});
      }),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"vardeln-fmt --check\" tests=\"4\" failures=\"2\" errors=\"1\">\n"
      "<testsuite name=\"vardeln-fmt --check\" tests=\"4\" failures=\"2\" errors=\"1\">\n"
      "<testcase classname=\"vardeln-fmt\" name=\"ok.tbl\"></testcase>\n"
      "<testcase classname=\"vardeln-fmt\" name=\"&lt;&amp;&gt;.tbl\"><failure type=\"order\" "
      "message=\"a&quot;b\xef\xbf\xbd"
      "c\xef\xbf\xbd&#13;&#10;\">&lt;&amp;&gt;.tbl:7:2: error: "
      "a&quot;b\xef\xbf\xbd"
      "c\xef\xbf\xbd&#13;&#10;</failure></testcase>\n"
      "<testcase classname=\"vardeln-fmt\" name=\"-\"><failure type=\"order\" message=\"m\">"
      "-:7:3: error: m</failure></testcase>\n"
      "<testcase classname=\"vardeln-fmt\" name=\"gone.tbl\"><error type=\"failure\" "
      "message=\"vardeln-fmt: gone.tbl: No such file\">vardeln-fmt: gone.tbl: No such "
      "file</error></testcase>\n"
      "</testsuite>\n</testsuites>\n");
}
