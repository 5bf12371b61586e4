#include "parallel.h"

namespace vardeln {

size_t thread_count() {
  size_t n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n > 8 ? 8 : n;
}

}  // namespace vardeln
