#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cerrno>
#include <string>

#include "system/run_command.h"
#include "system/utf16.h"

namespace vardeln {

namespace {

// An argument as the C runtime reads it back from a command line: in
// double quotes, with each quote and the backslashes before it escaped.
std::wstring quoted(const std::wstring& arg) {
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      backslashes++;
      continue;
    }
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

}  // namespace

int run_command(const std::vector<std::string>& argv, std::string* output, bool quiet) {
  // _wspawnvp joins the arguments with blanks, as they are.
  std::vector<std::wstring> wide;
  for (const std::string& a : argv) {
    std::wstring w;
    if (!widen(a, &w)) {
      errno = EINVAL;
      return -1;
    }
    wide.push_back(quoted(w));
  }
  std::vector<const wchar_t*> args;
  for (const std::wstring& w : wide) args.push_back(w.c_str());
  args.push_back(nullptr);
  std::wstring program;
  widen(argv[0], &program);
  // A quiet child inherits the null device as its standard error while it
  // starts.
  int saved_err = -1;
  if (quiet) {
    int null = _open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (null >= 0) {
      saved_err = _dup(2);
      _dup2(null, 2);
      _close(null);
    }
  }
  struct restore {
    int fd;
    ~restore() {
      if (fd >= 0) {
        _dup2(fd, 2);
        _close(fd);
      }
    }
  } restore_err{saved_err};
  if (output == nullptr) return static_cast<int>(_wspawnvp(_P_WAIT, program.c_str(), args.data()));
  // The child inherits its standard output from ours, which is the pipe's
  // end while it starts.
  int pipe_fds[2];
  if (_pipe(pipe_fds, 65536, _O_BINARY | _O_NOINHERIT) != 0) return -1;
  int saved = _dup(1);
  _dup2(pipe_fds[1], 1);
  intptr_t child = _wspawnvp(_P_NOWAIT, program.c_str(), args.data());
  int e = errno;
  _dup2(saved, 1);
  _close(saved);
  _close(pipe_fds[1]);
  if (child != -1) {
    char block[4096];
    for (int n; (n = _read(pipe_fds[0], block, sizeof block)) > 0;)
      output->append(block, static_cast<size_t>(n));
  }
  _close(pipe_fds[0]);
  if (child == -1) {
    errno = e;
    return -1;
  }
  int status = 0;
  if (_cwait(&status, child, 0) == -1) return -1;
  return status;
}

}  // namespace vardeln
