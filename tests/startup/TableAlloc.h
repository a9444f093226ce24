// Failing table allocations: the start-up test binary replaces the
// non-throwing array operator new, and a test arms it to fail the next
// allocation of one byte count on its own thread. Everything else goes to
// the ordinary array allocator, so new[] and delete[] stay paired.
#ifndef ORVO_TESTS_STARTUP_TABLE_ALLOC_H
#define ORVO_TESTS_STARTUP_TABLE_ALLOC_H

#include <cstddef>

namespace orvo_test {

void FailNextArrayAlloc(std::size_t nBytes);

}  // namespace orvo_test

#endif  // ORVO_TESTS_STARTUP_TABLE_ALLOC_H
