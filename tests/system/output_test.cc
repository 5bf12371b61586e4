#include "system/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace vardeln;

TEST(Output, NewlinesGoOutAsCrLf) {
  std::string text;
  output out;
  open_output(out, &text, 8);
  put_dos(out, "a\nbb\n\nlonger than the buffer\nend");
  put(out, "\n");
  put_decimal(out, 0);
  put_decimal(out, 18446744073709551615u);
  EXPECT_TRUE(flush(out));
  EXPECT_EQ(text, "a\r\nbb\r\n\r\nlonger than the buffer\r\nend\n018446744073709551615");
}

#ifndef _WIN32
// Once a write has failed, nothing more is written: a table whose first
// write fails must not arrive in part.
TEST(Output, NothingAfterAFailedWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  std::string fill(4096, 'f');
  while (write(fds[1], fill.data(), fill.size()) > 0) {
  }
  output out;
  open_output(out, fds[1], 1024);
  put_dos(out, std::string(5000, 'x') + "\n");  // the pipe is full: this write fails
  EXPECT_EQ(out.error, EAGAIN);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  char buf[4096];
  while (read(fds[0], buf, sizeof buf) > 0) {
  }
  put(out, std::string(3000, 'y'));
  put_dos(out, "z\n");
  EXPECT_FALSE(flush(out));
  EXPECT_EQ(read(fds[0], buf, sizeof buf), -1);  // empty, and nobody wrote to it
  EXPECT_EQ(errno, EAGAIN);
  close(fds[0]);
  close(fds[1]);
}
#endif
