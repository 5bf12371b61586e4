#include <process.h>

#include <cerrno>
#include <string>

#include "run_command.h"
#include "utf16.h"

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

int run_command(const std::vector<std::string>& argv) {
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
  intptr_t status = _wspawnvp(_P_WAIT, program.c_str(), args.data());
  return static_cast<int>(status);
}

}  // namespace vardeln
