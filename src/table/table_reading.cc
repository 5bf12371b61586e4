/*
 * Takes the preamble line by line up to the start marker, then lets read_body carry on with the
 * same reader, so the offsets come from one forward pass.
 */
#include "table/table_reading.h"

#include "table/table_grammar.h"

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
      // t.failed stays false here, since the echo failed and not the reader.
      if (echo->error != 0) return false;
    }
    t.has_table = is_start_marker(line);
  }
  t.body_begin = t.reader.pos;
  if (t.has_table && !read_body(t.reader, t.list, &t.has_end)) t.failed = true;
  if (t.reader.error != 0) t.failed = true;
  t.body_end = t.reader.pos;
  return !t.failed;
}

}  // namespace vardeln
