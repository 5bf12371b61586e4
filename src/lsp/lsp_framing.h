// The language server's framing: each message a header part, lines of
// "Name: value" ended by CR LF, with its Content-Length, a blank line and
// the body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "system/input_source.h"

namespace vardeln {

// The largest body read; a longer one is passed over, unread.
constexpr size_t MAX_MESSAGE_SIZE = size_t{64} << 20;
// The longest header line kept; what is longer is cut there.
constexpr size_t MAX_HEADER_LINE = 1024;

struct message_reader {
  explicit message_reader(input_source& from) : in(from) {}
  input_source& in;
  std::string buffer;  // read, not yet taken
  size_t taken = 0;    // of the buffer
  bool at_end = false;
  int error = 0;  // errno of a read that failed
};

enum class frame_status {
  message,  // a body
  bad,      // a header part that frames no body; why says why
  end,      // the input ended (or failed) between messages
  cut,      // the input ended inside a message
};

struct frame {
  frame_status status = frame_status::end;
  std::string body;  // or why the frame is bad
};

// Reads the next message. Header names are matched in any case, and a
// header part without a usable Content-Length, or with one past
// MAX_MESSAGE_SIZE, is bad; the reader goes on behind it.
frame read_frame(message_reader& r);

// The header part of a body of that size.
std::string frame_header(size_t size);

// The body with its header part.
std::string framed(std::string_view body);

}  // namespace vardeln
