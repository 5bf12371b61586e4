/*
 * Feeds whole byte strings to the LSP message reader and compares the frames it yields, and the
 * status it stops on, with expected ones. read_all drains an input through a single reader, so a
 * case also shows whether the reader finds the next header after a bad frame. Each frame is
 * flattened to one string that carries both its status and its body, which lets a test compare a
 * plain list of strings.
 */
#include "lsp/lsp_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vardeln::frame_status;

namespace {

struct read_out {
  std::vector<std::string> frames;  // "message: BODY" or "bad: WHY"
  // Either end or cut, as read_all returns on no other status.
  frame_status last;
};

read_out read_all(const std::string& input) {
  vardeln::input_source in;
  in.text = input;
  vardeln::message_reader r(in);
  read_out out;
  // Ends only when the reader reports end or cut, so a reader that reported neither would hang the
  // test.
  for (;;) {
    vardeln::frame f = read_frame(r);
    if (f.status == frame_status::end || f.status == frame_status::cut) {
      out.last = f.status;
      return out;
    }
    // For a frame that is no message, the body holds the reason, which the cases below match word
    // for word.
    out.frames.push_back((f.status == frame_status::message ? "message: " : "bad: ") + f.body);
  }
}

TEST(LspFraming, ReadsWhatClientsSend) {
  struct {
    std::string input;
    // An empty body still makes a frame, "message: ", which differs from an empty list.
    std::vector<std::string> frames;
    frame_status last;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", {"message: {}"}, frame_status::end},
      {"content-length:2\r\n\r\n{}CONTENT-LENGTH:  3 \r\n\r\n[1]",
       {"message: {}", "message: [1]"},
       frame_status::end},
      {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}",
       {"message: {}"},
       frame_status::end},
      // Bare newlines, and blank lines between messages, are taken too.
      {"\r\nContent-Length: 2\n\n{}\r\n", {"message: {}"}, frame_status::end},
      {"Content-Length: 0\r\n\r\n", {"message: "}, frame_status::end},
      {"", {}, frame_status::end},
  };
  for (const auto& c : cases) {
    read_out got = read_all(c.input);
    EXPECT_EQ(got.frames, c.frames) << c.input;
    EXPECT_EQ(got.last, c.last) << c.input;
  }
}

// A header part that frames nothing is said, and the reader goes on behind
// it; an input that ends inside a message is cut.
TEST(LspFraming, BadFramesAreSaidAndPassedOver) {
  // One byte past the limit, 67108865. The expected texts spell the limit out as 67108864, so they
  // are tied to the value of MAX_MESSAGE_SIZE.
  std::string huge = std::to_string(vardeln::MAX_MESSAGE_SIZE + 1);
  struct {
    std::string input;
    // An oversized message is said only once its body has been passed over: with the header alone
    // the list is empty and the status is cut. Where 5 bytes are declared for {"a":1}, the body
    // read is {"a": and the 1} left over stands right in front of the next header's name.
    std::vector<std::string> frames;
    frame_status last;
  } cases[] = {
      {"Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n{}",
       {"bad: a header part without a Content-Length", "message: {}"},
       frame_status::end},
      {"Content-Length: 2x\r\n\r\nContent-Length: 2\r\n\r\n{}",
       {"bad: a Content-Length that is no number of bytes", "message: {}"},
       frame_status::end},
      {"Content-Length: -1\r\n\r\n",
       {"bad: a Content-Length that is no number of bytes"},
       frame_status::end},
      {"Content-Length: 99999999999999999999999\r\n\r\n",
       {"bad: a Content-Length that is no number of bytes"},
       frame_status::end},
      {"garbage\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"bad: a header line without a colon", "message: 1"},
       frame_status::end},
      {"Content-Length: " + huge + "\r\n\r\n", {}, frame_status::cut},
      {"Content-Length: " + huge + "\r\n\r\n" + std::string(vardeln::MAX_MESSAGE_SIZE + 1, ' ') +
           "Content-Length: 1\r\n\r\n2",
       {"bad: a message of " + huge + " bytes, more than 67108864", "message: 2"},
       frame_status::end},
      // A body shorter than it said: the next header is found behind its tail.
      {"Content-Length: 5\r\n\r\n{\"a\":1}content-length: 2\r\n\r\n{}",
       {"message: {\"a\":", "message: {}"},
       frame_status::end},
      {"Content-Length: 10\r\n\r\n{}", {}, frame_status::cut},
      {"Content-Length: 2\r\n", {}, frame_status::cut},
      {"Content-Le", {}, frame_status::cut},
  };
  for (const auto& c : cases) {
    read_out got = read_all(c.input);
    // Only the first 80 bytes are printed on failure, since one input holds more than 64 MiB of
    // spaces.
    EXPECT_EQ(got.frames, c.frames) << c.input.substr(0, 80);
    EXPECT_EQ(got.last, c.last) << c.input.substr(0, 80);
  }
}

// A message of the most bytes taken is read; one byte more is not.
TEST(LspFraming, TheLongestMessage) {
  const size_t most = vardeln::MAX_MESSAGE_SIZE;
  read_out got =
      read_all("Content-Length: " + std::to_string(most) + "\r\n\r\n" + std::string(most, ' '));
  // Must stop the test on failure, because frames[0] is read next.
  ASSERT_EQ(got.frames.size(), 1u);
  // Size and prefix are compared apart, so that a failure does not print the whole body.
  EXPECT_EQ(got.frames[0].size(), std::string("message: ").size() + most);
  EXPECT_EQ(got.frames[0].compare(0, 9, "message: "), 0);
  got = read_all("Content-Length: " + std::to_string(most + 1) + "\r\n\r\n" +
                 std::string(most + 1, ' '));
  EXPECT_EQ(got.frames, (std::vector<std::string>{"bad: a message of " + std::to_string(most + 1) +
                                                  " bytes, more than 67108864"}));
}

// A header line of any length is read in bounded memory, cut where it is
// too long to be a header.
TEST(LspFraming, LongHeaderLinesAreCut) {
  // The colon stands near the front of the 1 MiB line, so the line is still a header after the
  // cut, and the Content-Length behind it counts.
  std::string input = "X-Long: " + std::string(1 << 20, 'a') + "\r\nContent-Length: 1\r\n\r\n7";
  read_out got = read_all(input);
  EXPECT_EQ(got.frames, (std::vector<std::string>{"message: 7"}));
  // With no colon anywhere, the same length is a bad header line.
  got = read_all(std::string(1 << 20, 'a') + "\r\n\r\n");
  EXPECT_EQ(got.frames, (std::vector<std::string>{"bad: a header line without a colon"}));
}

TEST(LspFraming, FramedIsReadBack) {
  // The length counts bytes: é is two, and the CR LF inside the string two more, which makes 12.
  std::string body = "{\"a\":\"\xc3\xa9\r\n\"}";
  EXPECT_EQ(vardeln::framed(body), "Content-Length: 12\r\n\r\n" + body);
  EXPECT_EQ(read_all(vardeln::framed(body) + vardeln::framed("")).frames,
            (std::vector<std::string>{"message: " + body, "message: "}));
}

}  // namespace
