/*
 * Fills a table_reading in two stages over one reader: preamble lines up to the start marker, then
 * the body, which read_body takes from where the reader stands.
 */
#include "table/table_reading.h"

#include "table/table_grammar.h"
#include "text/ascii.h"

namespace vardeln {

bool read_table(input_source source, uint64_t size, table_reading& t, output* echo) {
  t.reader.source = source;
  if (size > 0) reserve_input(t.reader, size);
  size_t begin, end;
  while (!t.has_table && next_line(t.reader, &begin, &end)) {
    std::string_view line(t.reader.data + begin, end - begin);
    t.start_line++;
    if (echo != nullptr) {
      put_dos(*echo, line);
      // t.failed stays false here: echo's error, not the reader's, tells why the reading ended.
      if (echo->error != 0) return false;
    }
    t.has_table = is_start_marker(line);
  }
  t.body_begin = t.reader.pos;
  if (t.has_table && !read_body(t.reader, t.list, &t.has_end)) t.failed = true;
  // Without a start marker, only this check catches a read error that ended the loop.
  if (t.reader.error != 0) t.failed = true;
  t.body_end = t.reader.pos;
  return !t.failed;
}

bool holds_start_marker(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  // The reading drops every carriage return: one may stand between a line's
  // start and its '@', and between the letters of the marker.
  static constexpr std::string_view word = "TABLE";
  for (size_t at = bytes.find('@'); at != std::string_view::npos; at = bytes.find('@', at + 1)) {
    size_t start = at;
    while (start > 0 && bytes[start - 1] == '\r') start--;
    // In "a\r@TABLE" start steps back to just behind the 'a', so this '@' opens no line.
    if (start > 0 && bytes[start - 1] != '\n') continue;
    size_t matched = 0;
    for (size_t i = at + 1; i < bytes.size() && matched < word.size(); i++) {
      if (bytes[i] == '\r') continue;
      if (to_upper(static_cast<unsigned char>(bytes[i])) !=
          static_cast<unsigned char>(word[matched]))
        break;
      matched++;
    }
    // A prefix suffices: "@ta\rbLEX" matches five letters and passes.
    if (matched == word.size()) return true;
  }
  return false;
}

}  // namespace vardeln
