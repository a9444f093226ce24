// The array allocator of this binary (see TableAlloc.h), and a check that it
// fails what it is told to and nothing else.
#include "startup/TableAlloc.h"

#include <new>

#include <gtest/gtest.h>

namespace {
thread_local std::size_t t_failBytes = 0;
}  // namespace

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (t_failBytes != 0 && n == t_failBytes) {
        t_failBytes = 0;
        return nullptr;
    }
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace orvo_test {

void FailNextArrayAlloc(std::size_t nBytes) { t_failBytes = nBytes; }

}  // namespace orvo_test

namespace {

// Keeps the compiler from eliding an allocation whose result looks unused.
char* Escape(char* p) {
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

TEST(TableAlloc, FailsOnlyTheArmedByteCountOnce) {
    orvo_test::FailNextArrayAlloc(48);
    char* pOther = Escape(new (std::nothrow) char[47]);
    EXPECT_NE(pOther, nullptr);
    char* pFailed = Escape(new (std::nothrow) char[48]);
    EXPECT_EQ(pFailed, nullptr);
    char* pAgain = Escape(new (std::nothrow) char[48]);
    EXPECT_NE(pAgain, nullptr);
    delete[] pOther;
    delete[] pAgain;
}

}  // namespace
