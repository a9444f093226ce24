// The objects that exist once per loaded module, shared by every manager.
//
// Defined in one unit so that their order is fixed: at load the limiter is
// built before the pool handle; at unload the handle goes first (destroying a
// pool it still holds, which stops it) and the limiter last.
//
// Each is declared beside what it serves: the host's callback copies with the
// calls into them (support/HostCalls.h), the limiter with its class
// (messaging/SendSpeedLimiter.h), the pool handle with the trace that posts to
// it (support/MessageTrace.h).
#include "messaging/SendSpeedLimiter.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"
#include "support/ThreadPool.h"

std::atomic<PFN_HOST_LOG> g_pfnLog{nullptr};
std::atomic<PFN_HOST_TRACE> g_pfnTrace{nullptr};
std::atomic<PFN_HOST_DELIVER> g_pfnDeliver{nullptr};

// No limit until a channel's start-up stage sets a rate.
CSendSpeedLimiter g_sendSpeedLimiter(0, 1);

// The guard outlives the handle it guards.
std::mutex g_threadPoolMutex;
std::shared_ptr<ThreadPool> g_pThreadPool;
