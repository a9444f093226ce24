// Objects that exist once per loaded module and are shared by every manager.
//
// - The host's three callbacks: written by every Init, never cleared; each is
//   one atomic pointer, so an Init may replace them while others call them.
// - The send-rate limiter: built at load with no limit.
// - The trace pool handle: read and replaced only under g_threadPoolMutex;
//   the pool itself is never stopped while the mutex is held.
#ifndef ORVO_PLUGIN_PROCESS_STATE_H
#define ORVO_PLUGIN_PROCESS_STATE_H

#include <atomic>
#include <memory>
#include <mutex>

#include "HostInterface.h"

class CSendSpeedLimiter;
class ThreadPool;

extern std::atomic<PFN_HOST_LOG> g_pfnLog;
extern std::atomic<PFN_HOST_TRACE> g_pfnTrace;
extern std::atomic<PFN_HOST_DELIVER> g_pfnDeliver;

extern CSendSpeedLimiter g_sendSpeedLimiter;

extern std::shared_ptr<ThreadPool> g_pThreadPool;
extern std::mutex g_threadPoolMutex;

#endif  // ORVO_PLUGIN_PROCESS_STATE_H
