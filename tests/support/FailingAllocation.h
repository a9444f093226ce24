// Allocation failures on demand: a test binary that calls these gets the
// non-throwing operator new and new[] of this unit in place of the standard
// ones. An armed failure belongs to the calling thread: the nth non-throwing
// allocation of exactly nBytes there returns null, once; everything else goes
// to the ordinary allocator, so new and delete stay paired.
#ifndef ORVO_TESTS_SUPPORT_FAILING_ALLOCATION_H
#define ORVO_TESTS_SUPPORT_FAILING_ALLOCATION_H

#include <cstddef>

namespace orvo_test {

// new (std::nothrow) T
void FailNothrowNew(std::size_t nBytes, int nth = 1);
// new (std::nothrow) T[n]
void FailNothrowArrayNew(std::size_t nBytes, int nth = 1);
// True while a failure armed on this thread has not happened yet.
bool NothrowFailurePending();
void DisarmNothrowFailures();

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_FAILING_ALLOCATION_H
