/*
 * Replaces the non-throwing operator new and new[] so that a test can make a chosen allocation on
 * its own thread return null. Arming fills a per-thread record, which the operator asks first;
 * otherwise it forwards to the throwing form and turns an exception into null.
 */
#include "support/FailingAllocation.h"

#include <new>

namespace {

struct tagArmedFailure {
    std::size_t nBytes = 0;  // 0: not armed
    int iCountdown = 0;

    bool Take(std::size_t n) {
        // Other sizes stop before the countdown: with nth 2, the first match leaves 1 and passes,
        // the second reaches 0 and fails.
        if (nBytes == 0 || n != nBytes || --iCountdown > 0) {
            return false;
        }
        nBytes = 0;
        return true;
    }
};

thread_local tagArmedFailure t_single;
thread_local tagArmedFailure t_array;

}  // namespace

void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
    if (t_single.Take(nBytes)) {
        return nullptr;
    }
    try {
        return ::operator new(nBytes);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t nBytes, const std::nothrow_t&) noexcept {
    if (t_array.Take(nBytes)) {
        return nullptr;
    }
    try {
        return ::operator new[](nBytes);
    } catch (...) {
        return nullptr;
    }
}

namespace orvo_test {

void FailNothrowNew(std::size_t nBytes, int nth) { t_single = tagArmedFailure{nBytes, nth}; }

void FailNothrowArrayNew(std::size_t nBytes, int nth) { t_array = tagArmedFailure{nBytes, nth}; }

bool NothrowFailurePending() { return t_single.nBytes != 0 || t_array.nBytes != 0; }

void DisarmNothrowFailures() {
    t_single = tagArmedFailure{};
    t_array = tagArmedFailure{};
}

}  // namespace orvo_test
