/*
 * Spawns a program, gathers its standard output through a pipe when asked to, and then waits for
 * it. Reading comes before waiting, because a child that fills the pipe would otherwise block
 * while its parent waits for it to end.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/platform.h"
#include "system/run_command.h"

namespace vardeln {

int run_command(const std::vector<std::string>& argv, std::string* output, bool quiet) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of the child; the copy that dup2 makes as its standard
  // output stays open.
  if (output != nullptr && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int e = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The read loop sees the end only when no write end is open, ours included.
  if (output != nullptr) close(pipe_fds[1]);
  if (e == 0 && output != nullptr) {
    char block[4096];
    for (long n; (n = read_fd(pipe_fds[0], block, sizeof block)) > 0;)
      output->append(block, static_cast<size_t>(n));
  }
  if (output != nullptr) close(pipe_fds[0]);
  if (e != 0) {
    // posix_spawnp returns its error, and the closes above could change errno, so it is set last.
    errno = e;
    return -1;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vardeln
