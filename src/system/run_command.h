// Runs another program, as vardeln-fmt --install-git runs git; each
// platform's way in a file of its own.
#pragma once

#include <string>
#include <vector>

namespace vardeln {

// Runs argv[0], found on the PATH, with the arguments as they are, and
// waits for it: its exit status, or -1 with errno set where it could not
// be started, or 128 and the signal where one ended it. Where output is
// given, it gets what the program writes to its standard output. A quiet
// program's standard error goes nowhere: a question put to git whose "no"
// is an answer, not a fault to show the user.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr,
                bool quiet = false);

}  // namespace vardeln
