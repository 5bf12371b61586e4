#include "unified_diff.h"

#include <dtl/dtl.hpp>
#include <vector>

#include "quoted_name.h"

namespace vardeln {

namespace {

// The lines of a text, each with its newline; the last may lack one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

void put_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// "start,count" of a hunk's range; an empty range names the line before it.
std::string range(long long start, long long count) {
  if (count == 0 && start > 0) start--;
  return std::to_string(start) + "," + std::to_string(count);
}

// The name as a header gives it, so that patch -p0 and git apply read it
// back: a tab ends a name with a space in it, as diff(1) writes it; patch
// drops a blank at the end of a name unless the name is quoted.
std::string header_name(std::string_view name) {
  if (needs_quotes(name) || (!name.empty() && name.back() == ' ')) return c_quoted(name);
  if (name.find(' ') != std::string_view::npos) return std::string(name) + "\t";
  return std::string(name);
}

}  // namespace

std::string unified_diff(std::string_view from, std::string_view to, std::string_view name) {
  if (from == to) return {};
  std::vector<std::string_view> a = lines_of(from), b = lines_of(to);
  dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
  diff.compose();
  diff.composeUnifiedHunks();
  std::string header = header_name(name);
  std::string out = "--- " + header + "\n+++ " + header + "\n";
  for (const auto& hunk : diff.getUniHunks()) {
    out += "@@ -" + range(hunk.a, hunk.b) + " +" + range(hunk.c, hunk.d) + " @@\n";
    for (const auto& e : hunk.common[0]) put_line(out, ' ', e.first);
    for (const auto& e : hunk.change)
      put_line(out,
               e.second.type == dtl::SES_ADD      ? '+'
               : e.second.type == dtl::SES_DELETE ? '-'
                                                  : ' ',
               e.first);
    for (const auto& e : hunk.common[1]) put_line(out, ' ', e.first);
  }
  return out;
}

}  // namespace vardeln
