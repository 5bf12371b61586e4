#include "output.h"
#include "run.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The table's CR LF are written by the program itself.
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
#endif
  vardeln::output out, err;
  vardeln::open_output(out, 1);
  vardeln::open_output(err, 2);
  return vardeln::run(argc, argv, out, err);
}
