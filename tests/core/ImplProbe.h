// Test access to the work object's private state.
#ifndef ORVO_TESTS_CORE_IMPL_PROBE_H
#define ORVO_TESTS_CORE_IMPL_PROBE_H

#include <cstddef>
#include <mutex>
#include <new>
#include <string>

#include "PublishedRecords.h"
#include "core/AccessOrvoImpl.h"
#include "core/OrvoCallback.h"

struct CAccessOrvoImplProbe {
    static bool Stopping(const CAccessOrvoImpl& o) { return o.m_bStop.load(); }
    static bool ReconnectRequested(CAccessOrvoImpl& o, int i) {
        std::lock_guard<std::mutex> lock(*o.m_vecMutex[i]);
        return o.m_bReconnect[i];
    }
    static std::size_t PairCount(const CAccessOrvoImpl& o) { return o.m_vecMutex.size(); }
    static const void* Mutex(const CAccessOrvoImpl& o, int i) { return o.m_vecMutex[i].get(); }
    static const void* Cond(const CAccessOrvoImpl& o, int i) { return o.m_vecCond[i].get(); }
    static std::size_t ThreadCount(const CAccessOrvoImpl& o) { return o.m_vecThreads.size(); }
    static std::size_t JoinableThreads(const CAccessOrvoImpl& o) {
        std::size_t n = 0;
        for (const std::thread& t : o.m_vecThreads) n += t.joinable() ? 1 : 0;
        return n;
    }
    static std::string TransName(const CAccessOrvoImpl& o) { return std::string(o.m_szTransName); }
    static bool TransNameEnded(const CAccessOrvoImpl& o) { return o.m_szTransName[60] == '\0'; }
    static COrvoCallback* Callback(const CAccessOrvoImpl& o, int i) { return o.m_pCallback[i]; }
    static tagHostFunctions* HostFuncs(const CAccessOrvoImpl& o) { return o.m_pHostFuncs; }
    static r7sdk::IR7Message* RecordNoMsg(const CAccessOrvoImpl& o) { return o.m_pRecordNoMsg; }
    static r7sdk::IR7Message* LoginMsg(const CAccessOrvoImpl& o) { return o.m_pLoginMsg; }
    // Gives the object tables as the start-up stage would build them.
    static void GiveTables(CAccessOrvoImpl& o, unsigned nRows) {
        o.m_pBranchInfo = new (std::nothrow) tagBranchInfo[nRows]();
        o.m_pSeatsPoint = new (std::nothrow) tagSeatPoint[nRows]();
        o.m_pSeatNoInt = new (std::nothrow) tagSeatNoInt[nRows]();
    }
    static bool HasTables(const CAccessOrvoImpl& o) {
        return o.m_pBranchInfo != nullptr || o.m_pSeatsPoint != nullptr || o.m_pSeatNoInt != nullptr;
    }
    // Takes the adapter away from the object (or gives it back).
    static CConfigInterface* SwapConfig(CAccessOrvoImpl& o, CConfigInterface* p) {
        CConfigInterface* old = o.m_pConfig;
        o.m_pConfig = p;
        return old;
    }
    // Gives up connection i as Uninit would, leaving the rest in place.
    static void DropConnection(CAccessOrvoImpl& o, int i) {
        o.m_pConnection[i]->Release();
        o.m_pConnection[i] = nullptr;
    }
};

#endif  // ORVO_TESTS_CORE_IMPL_PROBE_H
