/*
 * Echoes a table file up to and including its start marker, then writes the body lines in sorted
 * order, with a count line and an end marker. run opens the file and hands the descriptor to
 * sort_table, which copies lines until the marker and leaves the rest to sort_body. The element
 * list refers to lines by their place in the reader's buffer, so the reader must outlive the list.
 * Messages about the table go to out as well; err gets only a failed write.
 */
#include "run.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "parallel.h"
#include "trace.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace vardeln {

namespace {

#ifdef _WIN32
// The plain stat of Windows holds sizes below 2 GiB only.
typedef struct _stat64 file_status;
int status_of(int fd, file_status* st) { return _fstat64(fd, st); }
#else
typedef struct stat file_status;
int status_of(int fd, file_status* st) { return fstat(fd, st); }
#endif

// Opens the table file; -1 when it cannot be opened or is a directory.
// *size is its size when it is a regular file.
int open_table(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_BINARY);
  file_status st;
  if (fd < 0) return -1;
  // On POSIX a directory opens for reading without an error, so it is turned away here by its
  // status.
  if (status_of(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  *size = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  return fd;
}

void put_quoted_line(output& out, std::string_view before, std::string_view name) {
  put(out, before);
  put(out, name);
  put(out, "'\r\n");
}

// Reads the body up to the end marker line or the end of the input.
bool read_body(line_reader& reader, element_list& list) {
  // Must come before the first next_line, while reader.pos is still just past the start marker.
  start_body(list, reader.pos);
  size_t begin, end;
  while (next_line(reader, &begin, &end)) {
    std::string_view line(reader.data + begin, end - begin);
    if (is_end_marker(line)) return true;
    if (!is_comment(line)) add_element(list, reader.data, begin, end);
  }
  // next_line also returns false at the end of the input, so a body without an end marker is
  // accepted and only a read error fails.
  return reader.error == 0;
}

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

int debug_level_of(std::string_view arg) {
  if (equals_folded(arg, "-D")) return 1;
  if (equals_folded(arg, "-D2")) return 2;
  return 0;
}

int write_table(const element_list& list, const char* text, output& out) {
  size_t count = element_count(list);
  put_chunks(out, count, 2048, [&](output& o, size_t first, size_t last) {
    // The spans lie all over the text in key order, so their bounds and then
    // their text are fetched ahead of their turn.
    constexpr size_t AHEAD = 16;
    // At i = 0 the bounds of element 32 and the text of element 16 are requested, so the bounds
    // have arrived when the text's address is computed from them. The second address, 63 bytes on,
    // covers a line that runs into the next 64-byte cache line.
    for (size_t i = first; i < last && o.error == 0; i++) {
      if (i + 2 * AHEAD < last) __builtin_prefetch(&list.ends[list.elements[i + 2 * AHEAD].index]);
      if (i + AHEAD < last) {
        const char* p = text + boundary(list, list.elements[i + AHEAD].index);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 63);
      }
      uint32_t index = list.elements[i].index;
      uint64_t begin = boundary(list, index);
      // The index is widened before the addition, so that the largest 32-bit index does not wrap
      // to 0.
      put_dos(o, text + begin, boundary(list, size_t{index} + 1) - begin);
    }
  });
  put(out, "; table ");
  put_decimal(out, count);
  put(out, " lines\r\n");
  // The sorted lines are already out by now: a table over the limit gets the message in place of
  // the end marker, and status 1. Exactly TABLE_LIMIT lines still pass.
  if (count > static_cast<size_t>(TABLE_LIMIT)) {
    put(out, "table line exceed 512\r\n");
    return 1;
  }
  put(out, "@END\r\n");
  return 0;
}

int sort_table(input_source source, size_t size, std::string_view name, int debug_level,
               output& out) {
  try {
    line_reader reader;
    reader.source = source;
    if (source.fd < 0) size = source.text.size();
    if (size > 0) reserve_input(reader, size);
    size_t begin, end;
    while (next_line(reader, &begin, &end)) {
      std::string_view line(reader.data + begin, end - begin);
      put_dos(out, line);
      if (out.error != 0) return 1;
      if (is_start_marker(line)) return sort_body(reader, name, debug_level, out);
    }
    if (reader.error != 0) {
      put_quoted_line(out, "Unable to read '", name);
      return 1;
    }
    // Without a start marker the whole input has been echoed, and that counts as success.
    return 0;
  } catch (const std::bad_alloc&) {
    put(out, "Alloc error\r\n");
    return 1;
  }
}

int run(int argc, char** argv, output& out, output& err) {
  int status = 1;
  size_t size = 0;
  int fd = -1;
  if (argc < 2) {
    put(out, "vardeln ver1.10 for morv.tbl\r\n");
  } else if ((fd = open_table(argv[1], &size)) < 0) {
    put_quoted_line(out, "Unable to open '", argv[1]);
  } else {
    input_source source;
    source.fd = fd;
    status = sort_table(source, size, argv[1], argc > 2 ? debug_level_of(argv[2]) : 0, out);
    close(fd);
  }
  // The flush comes before the status is returned, since a failed write overrides even a
  // successful sort.
  if (!flush(out)) {
    put(err, "vardeln: write error: ");
    put(err, std::strerror(out.error));
    put(err, "\n");
    flush(err);
    return 1;
  }
  return status;
}

}  // namespace vardeln
