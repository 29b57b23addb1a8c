// Global operator new / delete that count calls on threads where counting is switched on.
#include <cstdlib>
#include <new>

#include "playback_support.h"

namespace vorlix::test {
// Each thread has its own switch and counts, so they need no lock, and what other threads allocate
// meanwhile stays out.
thread_local bool AllocationCounter::enabled = false;
thread_local long AllocationCounter::allocations = 0;
thread_local long AllocationCounter::frees = 0;
}  // namespace vorlix::test

using vorlix::test::AllocationCounter;

void* operator new(std::size_t n) {
  if (AllocationCounter::enabled) ++AllocationCounter::allocations;
  // malloc(0) may return null, which would pass for exhausted memory here, so 0 bytes become 1.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Counted once, in the operator it forwards to.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (AllocationCounter::enabled) ++AllocationCounter::allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
  // Deleting null releases nothing, so counting it would put frees ahead of allocations.
  if (p && AllocationCounter::enabled) ++AllocationCounter::frees;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
