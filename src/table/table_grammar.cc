/*
 * Classifies single table lines and extracts keys from the caller's views, without copying text.
 */
#include "table/table_grammar.h"

#include <charconv>
#include <system_error>

namespace vardeln {

// The first byte may be anything here, so is_conflict_marker checks it beforehand.
bool is_conflict_marker_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  char mark = line.empty() ? '\0' : line[0];
  size_t run = line.find_first_not_of(mark);
  if (run == std::string_view::npos) run = line.size();
  if (run < MIN_MARKER_SIZE) return false;
  if (run == line.size()) return true;
  // Seven '<' before " ours" give run 7 with a space at line[7], which passes; a run of '=' allows
  // no label.
  return mark != '=' && line[run] == ' ';
}

bool read_count_line(std::string_view line, size_t* count) {
  const std::string_view head = COUNT_LINE_HEAD, tail = COUNT_LINE_TAIL;
  // The <= leaves at least one byte for the digits and keeps head and tail from overlapping.
  if (line.size() <= head.size() + tail.size() || line.substr(0, head.size()) != head ||
      line.substr(line.size() - tail.size()) != tail)
    return false;
  std::string_view digits = line.substr(head.size(), line.size() - head.size() - tail.size());
  // The sorter writes no leading zero, so "; table 04 lines" is no count
  // line that it would write again; a count past size_t is none either.
  if (digits.size() > 1 && digits[0] == '0') return false;
  size_t n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // from_chars stops at the first non-digit: "4x" leaves end one byte short and is refused, as is
  // an overflow, reported through error.
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  *count = n;
  return true;
}

std::string_view first_word(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(static_cast<unsigned char>(line[i]))) i++;
  size_t j = i;
  while (j < line.size() && !is_blank(static_cast<unsigned char>(line[j]))) j++;
  return line.substr(i, j - i);
}

}  // namespace vardeln
