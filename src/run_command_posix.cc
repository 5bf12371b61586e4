/*
 * Runs a program, looked up through PATH, with the caller's environment and waits for it. An exit
 * code is returned as it is; death by signal 9 gives 128 + 9 = 137.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "run_command.h"

namespace vardeln {

int run_command(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int e = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (e != 0) {
    errno = e;
    return -1;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vardeln
