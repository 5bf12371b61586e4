#include "lsp/lsp_framing.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "text/ascii.h"

namespace vardeln {

namespace {

constexpr size_t READ_SIZE = 65536;

// Reads more of the input behind what is buffered; false at its end.
bool fill(message_reader& r) {
  if (r.at_end) return false;
  if (r.taken > 0) {
    r.buffer.erase(0, r.taken);
    r.taken = 0;
  }
  size_t had = r.buffer.size();
  r.buffer.resize(had + READ_SIZE);
  long n = read_block(r.in, &r.buffer[had], READ_SIZE);
  r.buffer.resize(had + static_cast<size_t>(std::max(n, 0L)));
  if (n > 0) return true;
  if (n < 0) r.error = errno;
  r.at_end = true;
  return false;
}

// Takes the next line, without its line end (LF, or CR LF), cut at
// MAX_HEADER_LINE; false where the input ends first.
bool take_line(message_reader& r, std::string* line) {
  line->clear();
  for (;;) {
    size_t nl = r.buffer.find('\n', r.taken);
    size_t end = nl == std::string::npos ? r.buffer.size() : nl;
    size_t keep =
        std::min(end - r.taken, MAX_HEADER_LINE - std::min(line->size(), MAX_HEADER_LINE));
    line->append(r.buffer, r.taken, keep);
    if (nl != std::string::npos) {
      r.taken = nl + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    r.taken = r.buffer.size();
    if (!fill(r)) return false;
  }
}

// Takes n bytes into body, or passes over them where body is null; false
// where the input ends first.
bool take_bytes(message_reader& r, size_t n, std::string* body) {
  while (n > 0) {
    if (r.taken == r.buffer.size() && !fill(r)) return false;
    size_t k = std::min(n, r.buffer.size() - r.taken);
    if (body != nullptr) body->append(r.buffer, r.taken, k);
    r.taken += k;
    n -= k;
  }
  return true;
}

// Where the line's Content-Length header begins. A body shorter than its
// Content-Length said leaves its tail in front of the next header; the
// header is found behind it all the same.
size_t length_header_at(std::string_view line) {
  for (size_t i = 0; i < line.size(); i++)
    if ((line[i] == 'c' || line[i] == 'C') && starts_with_upper(line.substr(i), "CONTENT-LENGTH:"))
      return i;
  return 0;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

frame read_frame(message_reader& r) {
  std::string line, why;
  bool started = false, has_length = false;
  size_t length = 0;
  for (;;) {
    if (!take_line(r, &line))
      return {started || !line.empty() ? frame_status::cut : frame_status::end, {}};
    if (line.empty() && !started) continue;  // blank lines between messages
    started = true;
    if (line.empty()) break;
    line.erase(0, length_header_at(line));
    size_t colon = line.find(':');
    std::string_view name = trimmed(std::string_view(line).substr(0, colon));
    if (colon == std::string::npos) {
      if (why.empty()) why = "a header line without a colon";
      continue;
    }
    if (!equals_upper(name, "CONTENT-LENGTH")) continue;
    std::string_view v = trimmed(std::string_view(line).substr(colon + 1));
    auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), length);
    has_length = error == std::errc() && end == v.data() + v.size() && !v.empty();
    if (!has_length && why.empty()) why = "a Content-Length that is no number of bytes";
  }
  if (!has_length)
    return {frame_status::bad, why.empty() ? "a header part without a Content-Length" : why};
  if (length > MAX_MESSAGE_SIZE) {
    if (!take_bytes(r, length, nullptr)) return {frame_status::cut, {}};
    return {frame_status::bad, "a message of " + std::to_string(length) + " bytes, more than " +
                                   std::to_string(MAX_MESSAGE_SIZE)};
  }
  frame f{frame_status::message, {}};
  f.body.reserve(std::min(length, READ_SIZE * 16));
  if (!take_bytes(r, length, &f.body)) return {frame_status::cut, {}};
  return f;
}

std::string frame_header(size_t size) {
  return "Content-Length: " + std::to_string(size) + "\r\n\r\n";
}

std::string framed(std::string_view body) { return frame_header(body.size()) + std::string(body); }

}  // namespace vardeln
