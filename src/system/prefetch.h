// Asking for memory ahead of its use, where a walk through memory out of
// its order would otherwise wait at every step.
#pragma once

#include <cstddef>

namespace vardeln {

// How many steps ahead of a walk in key order its memory is asked for: the
// bounds of a line twice as far, and then its text.
constexpr size_t PREFETCH_AHEAD = 16;

// Asks for the memory at p ahead of its use, where the walk through memory
// in key order would otherwise wait at every step.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace vardeln
