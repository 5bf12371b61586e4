#include "system/input_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

// Text is read as it is, and a read that fails says so, as the error that
// ended it: never as the end of the input, whose bytes would then be lost.
TEST(InputSource, ReadsAllOrSaysWhyNot) {
  const std::string held = std::string(200000, 'x') + "end";
  vardeln::input_source text;
  text.text = held;
  std::string bytes = "kept:";
  ASSERT_TRUE(vardeln::read_rest(text, &bytes));
  EXPECT_EQ(bytes, "kept:" + held);
#ifndef _WIN32
  vardeln::input_source directory;
  directory.fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory.fd, 0);
  errno = 0;
  bytes.clear();
  EXPECT_FALSE(vardeln::read_rest(directory, &bytes));
  EXPECT_EQ(errno, EISDIR);
  close(directory.fd);
#endif
}
