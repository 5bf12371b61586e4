#include "system/run_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

// Another program's status and what it writes, as --install-git runs git.
#ifndef _WIN32
TEST(RunCommand, StatusAndOutput) {
  std::string out;
  EXPECT_EQ(vardeln::run_command({"sh", "-c", "printf 'a\\nb'; exit 3"}, &out), 3);
  EXPECT_EQ(out, "a\nb");
  // A program that writes more than a pipe holds is read to its end.
  out.clear();
  EXPECT_EQ(vardeln::run_command({"sh", "-c", "head -c 300000 /dev/zero"}, &out), 0);
  EXPECT_EQ(out.size(), 300000u);
  EXPECT_EQ(vardeln::run_command({"sh", "-c", "exit 0"}), 0);
  // A signal is 128 and its number, as the shell has it.
  EXPECT_EQ(vardeln::run_command({"sh", "-c", "kill -9 $$"}), 128 + 9);
  out = "kept";
  EXPECT_EQ(vardeln::run_command({"vardeln-no-such-program"}, &out), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(out, "kept");
}

// A quiet program's standard error goes nowhere; another's is ours.
TEST(RunCommand, QuietStandardError) {
  for (bool quiet : {false, true}) {
    std::string out;
    testing::internal::CaptureStderr();
    int status = vardeln::run_command({"sh", "-c", "echo said >&2; echo out"}, &out, quiet);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "out\n");
    EXPECT_EQ(said, quiet ? "" : "said\n") << quiet;
  }
}
#endif
