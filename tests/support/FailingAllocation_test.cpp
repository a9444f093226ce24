// The allocation seam fails exactly what it is armed for, once, on the
// arming thread.
#include "support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

// Keeps the compiler from eliding an allocation whose result looks unused.
template <typename T>
T* Escape(T* p) {
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

struct Sized {
    char bytes[40];
};

TEST(FailingAllocation, ArrayFailsOnlyTheArmedByteCountOnce) {
    orvo_test::FailNothrowArrayNew(48);
    char* pOther = Escape(new (std::nothrow) char[47]);
    EXPECT_NE(pOther, nullptr);
    EXPECT_TRUE(orvo_test::NothrowFailurePending());
    char* pFailed = Escape(new (std::nothrow) char[48]);
    EXPECT_EQ(pFailed, nullptr);
    EXPECT_FALSE(orvo_test::NothrowFailurePending());
    char* pAgain = Escape(new (std::nothrow) char[48]);
    EXPECT_NE(pAgain, nullptr);
    delete[] pOther;
    delete[] pAgain;
}

TEST(FailingAllocation, SingleFailsTheNthOfItsSizeOnTheArmingThreadOnly) {
    orvo_test::FailNothrowNew(sizeof(Sized), 2);
    std::thread([] {
        Sized* p = Escape(new (std::nothrow) Sized);
        EXPECT_NE(p, nullptr);
        delete p;
    }).join();
    Sized* pFirst = Escape(new (std::nothrow) Sized);
    EXPECT_NE(pFirst, nullptr);
    Sized* pSecond = Escape(new (std::nothrow) Sized);
    EXPECT_EQ(pSecond, nullptr);
    Sized* pThird = Escape(new (std::nothrow) Sized);
    EXPECT_NE(pThird, nullptr);
    delete pFirst;
    delete pThird;
}

TEST(FailingAllocation, DisarmedFailureNeverFires) {
    orvo_test::FailNothrowNew(sizeof(Sized));
    orvo_test::DisarmNothrowFailures();
    EXPECT_FALSE(orvo_test::NothrowFailurePending());
    Sized* p = Escape(new (std::nothrow) Sized);
    EXPECT_NE(p, nullptr);
    delete p;
}

}  // namespace
