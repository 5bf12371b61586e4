#include "table/sort_table.h"

#include <new>

#include "system/prefetch.h"
#include "table/key_sort.h"
#include "table/table_grammar.h"
#include "table/table_reading.h"
#include "table/trace.h"

namespace vardeln {

int write_table(const element_list& list, const char* text, output& out) {
  size_t count = element_count(list);
  // In key order the spans lie all over the text, so the walk would wait on
  // memory at every line: their bounds and then their text are fetched ahead.
  for (size_t i = 0; i < count && out.error == 0; i++) {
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
  return write_closing_lines(count, true, out);
}

int write_closing_lines(size_t count, bool limited, output& out) {
  put_dos(out, COUNT_LINE_HEAD);
  put_decimal(out, count);
  put_dos(out, COUNT_LINE_TAIL);
  if (limited && count > static_cast<size_t>(TABLE_LIMIT)) {
    put_dos(out, LIMIT_LINE_HEAD);
    put_decimal(out, static_cast<size_t>(TABLE_LIMIT));
    put_dos(out, "\n");
    return 1;
  }
  put_dos(out, END_LINE);
  return 0;
}

int write_sorted(table_reading& t, output& out) {
  put_dos(out, preamble_of(t));
  sort_elements(t.list, t.reader.data);
  return write_table(t.list, t.reader.data, out);
}

int sort_table(input_source source, uint64_t size, std::string_view name, int debug_level,
               output& out) {
  try {
    // The preamble goes out as it is read, so that a write that fails ends
    // the reading of an endless input.
    table_reading t;
    if (source.fd < 0) size = source.text.size();
    bool read = read_table(source, size, t, &out);
    if (out.error != 0) return 1;
    if (!read) {
      put_quoted_line(out, "Unable to read '", name);
      return 1;
    }
    if (!t.has_table) return 0;
    sort_elements(t.list, t.reader.data);
    if (debug_level > 0) write_trace(t.list, t.reader.data, debug_level, out);
    return write_table(t.list, t.reader.data, out);
  } catch (const std::bad_alloc&) {
    put(out, "Alloc error\r\n");
    return 1;
  }
}

sort_result sort_bytes(std::string_view bytes, int debug_level) {
  sort_result sorted;
  output out;
  open_output(out, &sorted.text);
  input_source source;
  source.text = bytes;
  sorted.status = sort_table(source, bytes.size(), "table", debug_level, out);
  flush(out);
  return sorted;
}

sort_result sort_reading(table_reading& t) {
  sort_result sorted;
  output out;
  open_output(out, &sorted.text);
  sorted.status = write_sorted(t, out);
  flush(out);
  return sorted;
}

}  // namespace vardeln
