// Objects that exist once per loaded module and are shared by every manager.
//
// - The host's three callbacks: declared with the calls into them
//   (support/HostCalls.h).
// - The send-rate limiter: built at load with no limit.
// - The trace pool handle: read and replaced only under g_threadPoolMutex;
//   the pool itself is never stopped while the mutex is held.
#ifndef ORVO_PLUGIN_PROCESS_STATE_H
#define ORVO_PLUGIN_PROCESS_STATE_H

#include <atomic>
#include <memory>
#include <mutex>

#include "HostInterface.h"
#include "support/HostCalls.h"

class CSendSpeedLimiter;
class ThreadPool;

extern CSendSpeedLimiter g_sendSpeedLimiter;

extern std::shared_ptr<ThreadPool> g_pThreadPool;
extern std::mutex g_threadPoolMutex;

#endif  // ORVO_PLUGIN_PROCESS_STATE_H
