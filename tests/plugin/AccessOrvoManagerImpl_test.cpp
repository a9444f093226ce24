#include "plugin/AccessOrvoManagerImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/AccessOrvoImpl.h"
#include "support/FailingAllocation.h"
#include "support/FakeHost.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"
#include "support/RecordingHost.h"
#include "support/ThreadPool.h"
#include "tests/support/AccessCmdBuilder.h"
#include "tests/support/StubSdk.h"

namespace {

using namespace std::chrono_literals;

std::shared_ptr<ThreadPool> CurrentPool() {
    std::lock_guard<std::mutex> lock(g_threadPoolMutex);
    return g_pThreadPool;
}

// Runs a task on the pool and waits for it with a bound.
bool PoolRunsTasks(const std::shared_ptr<ThreadPool>& pPool) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    pPool->Enqueue([done] { done->set_value(); });
    return future.wait_for(5s) == std::future_status::ready;
}

// A stopped pool drops what it is offered at once, releasing it.
bool PoolRefusesTasks(const std::shared_ptr<ThreadPool>& pPool) {
    auto probe = std::make_shared<int>(0);
    pPool->Enqueue([](std::shared_ptr<int>) {}, probe);
    return probe.use_count() == 1;
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CAccessOrvoManagerImpl::LiveManagers(), 0u) << "a manager leaked from an earlier test";
        ASSERT_EQ(CurrentPool(), nullptr);
    }
    void TearDown() override {
        orvo_test::DisarmNothrowFailures();
        for (CAccessManagerInterface*& pManager : m_managers) {
            FreeAccessManager(&pManager);
        }
        EXPECT_EQ(CAccessOrvoManagerImpl::LiveManagers(), 0u);
        EXPECT_EQ(CurrentPool(), nullptr);
    }
    CAccessManagerInterface*& Create() {
        m_managers.push_back(CreateAccessManager());
        return m_managers.back();
    }
    CAccessManagerInterface*& CreateWithoutWorkObject() {
        orvo_test::FailNothrowNew(sizeof(CAccessOrvoImpl));
        CAccessManagerInterface*& pManager = Create();
        EXPECT_FALSE(orvo_test::NothrowFailurePending()) << "the work object was not allocated without throwing";
        return pManager;
    }

    // A deque keeps the references that Create hands out valid.
    std::deque<CAccessManagerInterface*> m_managers;
};

TEST_F(ManagerTest, ManagerThatCannotBeAllocatedIsNull) {
    orvo_test::FailNothrowNew(sizeof(CAccessOrvoManagerImpl));
    CAccessManagerInterface* pManager = CreateAccessManager();
    EXPECT_FALSE(orvo_test::NothrowFailurePending());
    EXPECT_EQ(pManager, nullptr);
    EXPECT_EQ(CAccessOrvoManagerImpl::LiveManagers(), 0u);
    EXPECT_EQ(CurrentPool(), nullptr);
}

TEST_F(ManagerTest, ManagerWithoutWorkObjectAnswersEveryOperationAsFailed) {
    CAccessManagerInterface* pManager = CreateWithoutWorkObject();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(CurrentPool(), nullptr) << "a manager without a work object made the pool";

    alignas(4) unsigned char cmd[sizeof(tagAccessCmd)] = {};
    const tagAccessCmd* pCmd = reinterpret_cast<const tagAccessCmd*>(cmd);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    r7sdk::IR7Message* const pNoMsg = nullptr;
    g_pfnLog = nullptr;

    EXPECT_EQ(pManager->Init("chan", pCmd, orvo_test::RecordingHost::Instance().Callbacks()), -1);
    EXPECT_EQ(g_pfnLog.load(), nullptr) << "Init reached a work object";
    EXPECT_EQ(pManager->Start(nullptr), -1);
    EXPECT_EQ(pManager->RecordProcessedNo(1, "2", "3", 0), -1);
    EXPECT_EQ(pManager->OnRecordProcessedNoAns(pNoMsg), -1);
    EXPECT_EQ(pManager->UnpackMessage(pNoMsg, bytes, sizeof(bytes)), -1);
    EXPECT_FALSE(pManager->CheckOnline(pNoMsg));
    EXPECT_EQ(pManager->GetConfig(), nullptr);
    EXPECT_EQ(pManager->GetConnection(0), nullptr);
    EXPECT_EQ(pManager->GetFunction(0), nullptr);
    EXPECT_EQ(pManager->GetMessageFunction(pNoMsg), nullptr);
    pManager->SendLoginCommand(pCmd, 0);
    pManager->Stop();
    pManager->Uninit();
}

TEST_F(ManagerTest, GettersGiveNullBeforeInit) {
    CAccessManagerInterface* pManager = Create();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(pManager->GetConfig(), nullptr);
    for (int iIndex : {0, 1, 2, -1}) {
        EXPECT_EQ(pManager->GetConnection(iIndex), nullptr) << iIndex;
    }
}

TEST_F(ManagerTest, FirstManagerWithWorkObjectCreatesTheOnePool) {
    Create();
    std::shared_ptr<ThreadPool> pPool = CurrentPool();
    ASSERT_NE(pPool, nullptr);
    EXPECT_TRUE(PoolRunsTasks(pPool));

    Create();
    CreateWithoutWorkObject();
    EXPECT_EQ(CurrentPool(), pPool);
}

// A manager freed while others live must leave their trace pool running.
TEST_F(ManagerTest, FreeingOneOfSeveralManagersKeepsThePoolRunning) {
    CAccessManagerInterface*& pFirst = Create();
    CAccessManagerInterface*& pSecond = Create();
    std::shared_ptr<ThreadPool> pPool = CurrentPool();
    ASSERT_NE(pPool, nullptr);

    FreeAccessManager(&pFirst);
    EXPECT_EQ(CurrentPool(), pPool);
    EXPECT_TRUE(PoolRunsTasks(pPool));

    CAccessManagerInterface*& pThird = Create();
    EXPECT_EQ(CurrentPool(), pPool);
    FreeAccessManager(&pSecond);
    EXPECT_EQ(CurrentPool(), pPool);
    EXPECT_TRUE(PoolRunsTasks(pPool));
    FreeAccessManager(&pThird);
    EXPECT_EQ(CurrentPool(), nullptr);
}

TEST_F(ManagerTest, FreeingTheLastManagerRunsTheQueuedTracesThenStopsThePool) {
    CAccessManagerInterface*& pManager = Create();
    std::shared_ptr<ThreadPool> pPool = CurrentPool();
    ASSERT_NE(pPool, nullptr);

    // Hold the worker so that the traces are still queued when the manager goes.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pPool->Enqueue([released] { released.wait(); });
    std::atomic<int> nRan{0};
    for (int i = 0; i < 3; ++i) {
        pPool->Enqueue([&nRan] { ++nRan; });
    }
    std::thread opener([&release] {
        std::this_thread::sleep_for(50ms);
        release.set_value();
    });
    FreeAccessManager(&pManager);
    opener.join();

    EXPECT_EQ(nRan.load(), 3);
    EXPECT_EQ(CurrentPool(), nullptr);
    EXPECT_TRUE(PoolRefusesTasks(pPool));
}

// What a host with two channels sees: closing one keeps the other's traces.
TEST_F(ManagerTest, TracesOfOpenChannelsStillReachTheHostAfterAnotherIsFreed) {
    orvo_test::RecordingHost& host = orvo_test::RecordingHost::Instance();
    CAccessManagerInterface*& pFirst = Create();
    CAccessManagerInterface*& pSecond = Create();
    PFN_HOST_TRACE pfnPrevious = g_pfnTrace.exchange(host.Callbacks()->pfnTrace);
    host.Clear();

    FreeAccessManager(&pFirst);
    PostTraceLog("raw", 3, true);
    EXPECT_TRUE(host.WaitForTraces(1, 5s));

    FreeAccessManager(&pSecond);
    // No pool any more: the trace is dropped before anything is queued.
    PostTraceLog("raw", 3, true);
    EXPECT_EQ(host.Traces().size(), 1u);
    g_pfnTrace = pfnPrevious;
}

TEST_F(ManagerTest, LastManagerWithoutWorkObjectStillStopsThePool) {
    CAccessManagerInterface*& pWithWork = Create();
    CAccessManagerInterface*& pWithout = CreateWithoutWorkObject();
    std::shared_ptr<ThreadPool> pPool = CurrentPool();
    ASSERT_NE(pPool, nullptr);

    FreeAccessManager(&pWithWork);
    EXPECT_EQ(CurrentPool(), pPool);
    EXPECT_TRUE(PoolRunsTasks(pPool));

    FreeAccessManager(&pWithout);
    EXPECT_EQ(CurrentPool(), nullptr);
    EXPECT_TRUE(PoolRefusesTasks(pPool));
}

TEST_F(ManagerTest, ManagerCreatedAfterThePoolStoppedMakesANewOne) {
    CAccessManagerInterface*& pFirst = Create();
    std::shared_ptr<ThreadPool> pOld = CurrentPool();
    FreeAccessManager(&pFirst);
    ASSERT_TRUE(PoolRefusesTasks(pOld));

    // Only managers alive without a work object: nobody makes a pool.
    CreateWithoutWorkObject();
    EXPECT_EQ(CurrentPool(), nullptr);

    Create();
    std::shared_ptr<ThreadPool> pNew = CurrentPool();
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew, pOld);
    EXPECT_TRUE(PoolRunsTasks(pNew));
}

TEST_F(ManagerTest, ManagersMadeAndFreedOnManyThreadsShareOnePool) {
    Create();
    std::shared_ptr<ThreadPool> pPool = CurrentPool();
    ASSERT_NE(pPool, nullptr);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                CAccessManagerInterface* pManager = CreateAccessManager();
                FreeAccessManager(&pManager);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(CAccessOrvoManagerImpl::LiveManagers(), 1u);
    EXPECT_EQ(CurrentPool(), pPool);
    EXPECT_TRUE(PoolRunsTasks(pPool));
}

// The first channel's own log function; it only counts.
std::atomic<int> g_nFirstTableLines{0};
int CountFirstTableLine(int, const char*, ...) {
    ++g_nFirstTableLines;
    return 0;
}

// Frees the managers before the SDK doubles that their work objects hold go.
struct ManagerGuard {
    ~ManagerGuard() {
        for (CAccessManagerInterface*& pManager : managers) {
            FreeAccessManager(&pManager);
        }
    }
    std::vector<CAccessManagerInterface*> managers;
};

TEST_F(ManagerTest, LatestInitsCallbacksServeEveryManager) {
    orvo_test::RecordingHost& host = orvo_test::RecordingHost::Instance();
    const tagHostCallbacks firstTable = {&CountFirstTableLine, nullptr, nullptr};
    const tagAccessCmd cmd = orvo_test::CAccessCmdBuilder().Servers("127.0.0.1:9000");
    orvo_test::FakeHost fakeHost;

    orvo_test::StubSdk sdkFirst;
    ManagerGuard guard;
    guard.managers.push_back(CreateAccessManager());
    CAccessManagerInterface* pFirst = guard.managers.back();
    ASSERT_NE(pFirst, nullptr);
    g_nFirstTableLines = 0;
    pFirst->Init("chanA", &cmd, &firstTable);
    EXPECT_GT(g_nFirstTableLines.load(), 0) << "the first Init logged nothing to its own table";
    pFirst->Start(&fakeHost);

    orvo_test::StubSdk sdkSecond;
    ManagerGuard secondGuard;
    secondGuard.managers.push_back(CreateAccessManager());
    ASSERT_NE(secondGuard.managers.back(), nullptr);
    secondGuard.managers.back()->Init("chanB", &cmd, host.Callbacks());

    // The first channel's reconnect threads now log their end to the second table.
    g_nFirstTableLines = 0;
    host.Clear();
    pFirst->Stop();
    EXPECT_EQ(host.CountLogs("重连线程退出"), 2u);
    EXPECT_EQ(g_nFirstTableLines.load(), 0);
}

}  // namespace
