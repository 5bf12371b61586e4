/*
 * Sorts a table from a descriptor or from memory into an output. sort_table echoes lines through
 * the start marker, then sort_body collects the rest, sorts it and passes it to write_table. The
 * list is only meaningful together with the reader's buffer, which is why both are handed on side
 * by side.
 */
#include "sort_table.h"

#include <new>

#include "key_sort.h"
#include "prefetch.h"
#include "table_grammar.h"
#include "trace.h"

namespace vardeln {

namespace {

int sort_body(line_reader& reader, std::string_view name, int debug_level, output& out) {
  element_list list;
  if (!read_body(reader, list)) {
    put_quoted_line(out, "Unable to read '", name);
    return 1;
  }
  sort_elements(list, reader.data);
  if (debug_level > 0) write_trace(list, reader.data, debug_level, out);
  return write_table(list, reader.data, out);
}

}  // namespace

int write_table(const element_list& list, const char* text, output& out) {
  size_t count = element_count(list);
  // In key order the spans lie all over the text, so the walk would wait on
  // memory at every line: their bounds and then their text are fetched ahead.
  for (size_t i = 0; i < count && out.error == 0; i++) {
    // The bounds are fetched twice as far ahead as the text, because the text's address is read
    // from them.
    if (i + 2 * PREFETCH_AHEAD < count)
      prefetch(&list.ends[list.elements[i + 2 * PREFETCH_AHEAD].index]);
    if (i + PREFETCH_AHEAD < count) {
      const char* p = text + span_begin(list, list.elements[i + PREFETCH_AHEAD].index);
      prefetch(p);
      prefetch(p + 63);
    }
    uint32_t index = list.elements[i].index;
    uint64_t begin = span_begin(list, index);
    put_dos(out, text + begin, static_cast<size_t>(span_end(list, index) - begin));
  }
  put_dos(out, COUNT_LINE_HEAD);
  put_decimal(out, count);
  put_dos(out, COUNT_LINE_TAIL);
  // Checked after the lines are written, so an oversized table is still output in full but ends
  // without END_LINE and with status 1.
  if (count > static_cast<size_t>(TABLE_LIMIT)) {
    put_dos(out, LIMIT_LINE_HEAD);
    put_decimal(out, static_cast<size_t>(TABLE_LIMIT));
    put_dos(out, "\n");
    return 1;
  }
  put_dos(out, END_LINE);
  return 0;
}

int sort_table(input_source source, uint64_t size, std::string_view name, int debug_level,
               output& out) {
  try {
    line_reader reader;
    reader.source = source;
    // Text in memory has a known length, which replaces whatever size the caller passed.
    if (source.fd < 0) size = source.text.size();
    if (size > 0) reserve_input(reader, size);
    size_t begin, end;
    while (next_line(reader, &begin, &end)) {
      std::string_view line(reader.data + begin, end - begin);
      put_dos(out, line);
      // Stops at the first failed write rather than reading on for nothing.
      if (out.error != 0) return 1;
      if (is_start_marker(line)) return sort_body(reader, name, debug_level, out);
    }
    if (reader.error != 0) {
      put_quoted_line(out, "Unable to read '", name);
      return 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    put(out, "Alloc error\r\n");
    return 1;
  }
}

sorted_table sort_bytes(std::string_view bytes, int debug_level) {
  sorted_table sorted;
  output out;
  open_output(out, &sorted.text);
  input_source source;
  source.text = bytes;
  sorted.status = sort_table(source, bytes.size(), "table", debug_level, out);
  // sorted.text is complete only after this flush, so it must precede the return.
  flush(out);
  return sorted;
}

}  // namespace vardeln
