// The one way in to the work object's private steps and fields, for the
// tests, the fuzz targets and the benchmarks. Header-only, so that builds
// without the test suite (fuzz, bench) take it as it is.
#ifndef ORVO_TESTS_SUPPORT_IMPL_PROBE_H
#define ORVO_TESTS_SUPPORT_IMPL_PROBE_H

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "PublishedRecords.h"
#include "config/AccessOrvoConfigImpl.h"
#include "core/AccessOrvoImpl.h"
#include "core/OrvoCallback.h"

struct CAccessOrvoImplProbe {
    // Lifecycle state.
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
    static bool TransNameEnded(const CAccessOrvoImpl& o) {
        return o.m_szTransName[ACCESS_TRANS_NAME_MAX_BYTES] == '\0';
    }
    static COrvoCallback* Callback(const CAccessOrvoImpl& o, int i) { return o.m_pCallback[i]; }
    static tagHostFunctions* HostFuncs(const CAccessOrvoImpl& o) { return o.m_pHostFuncs; }
    static r7sdk::IR7Message* RecordNoMsg(const CAccessOrvoImpl& o) { return o.m_pRecordNoMsg; }
    static r7sdk::IR7Message* LoginMsg(const CAccessOrvoImpl& o) { return o.m_pLoginMsg; }
    static r7sdk::IR7Message*& LoginMsg(CAccessOrvoImpl& o) { return o.m_pLoginMsg; }

    // Wiring by hand, without Init: what a test lends here it takes back
    // with Detach before the object dies.
    static void SetTransName(CAccessOrvoImpl& o, const std::string& name) {
        std::memset(o.m_szTransName, 0, sizeof(o.m_szTransName));
        std::strncpy(o.m_szTransName, name.c_str(), sizeof(o.m_szTransName) - 1);
    }
    static void SetConfig(CAccessOrvoImpl& o, CConfigInterface* p) { o.m_pConfig = p; }
    // A fresh adapter, owned by the object from now on (its Uninit deletes it).
    static CConfigInterface* GiveConfig(CAccessOrvoImpl& o) {
        o.m_pConfig = new CAccessOrvoConfigImpl();
        o.m_pConfig->AddRef();
        return o.m_pConfig;
    }
    // Takes the adapter away from the object (or gives it back).
    static CConfigInterface* SwapConfig(CAccessOrvoImpl& o, CConfigInterface* p) {
        CConfigInterface* old = o.m_pConfig;
        o.m_pConfig = p;
        return old;
    }
    static void SetPushConnection(CAccessOrvoImpl& o, r7sdk::IR7Connection* p) { o.m_pConnection[CONN_PUSH] = p; }
    static void SetRecordNoMsg(CAccessOrvoImpl& o, r7sdk::IR7Message* p) { o.m_pRecordNoMsg = p; }
    // Gives up connection i as Uninit would, leaving the rest in place.
    static void DropConnection(CAccessOrvoImpl& o, int i) {
        o.m_pConnection[i]->Release();
        o.m_pConnection[i] = nullptr;
    }
    // Takes back what a test lent the object and frees its tables, so that
    // the destructor finds nothing of the test's to release.
    static void Detach(CAccessOrvoImpl& o) {
        o.m_pConfig = nullptr;
        o.m_pConnection[CONN_PUSH] = nullptr;
        o.m_pConnection[CONN_POLL] = nullptr;
        o.m_pRecordNoMsg = nullptr;
        o.m_pLoginMsg = nullptr;
        delete[] o.m_pBranchInfo;
        o.m_pBranchInfo = nullptr;
        delete[] o.m_pSeatsPoint;
        o.m_pSeatsPoint = nullptr;
        delete[] o.m_pSeatNoInt;
        o.m_pSeatNoInt = nullptr;
    }

    // The start-up stage's steps and tables.
    static std::string LoadTransParamXml(CAccessOrvoImpl& o) { return o._LoadTransParamXml(); }
    static std::string RequestTransParam(CAccessOrvoImpl& o) { return o._RequestTransParam(); }
    static int GetBrachTable(CAccessOrvoImpl& o) { return o._GetBrachTable(); }
    static int GetBranchPrefix(CAccessOrvoImpl& o) { return o._GetBranchPrefix(); }
    static int GetSeatProp(CAccessOrvoImpl& o) { return o._GetSeatProp(); }
    static int AllocSeatTables(CAccessOrvoImpl& o, unsigned n) { return o._AllocSeatTables(n); }
    static tagBranchInfo* BranchInfo(const CAccessOrvoImpl& o) { return o.m_pBranchInfo; }
    static tagSeatPoint* SeatsPoint(const CAccessOrvoImpl& o) { return o.m_pSeatsPoint; }
    static tagSeatNoInt* SeatNoInt(const CAccessOrvoImpl& o) { return o.m_pSeatNoInt; }
    // Gives the object tables as the start-up stage would build them.
    static void GiveTables(CAccessOrvoImpl& o, unsigned nRows) {
        o.m_pBranchInfo = new (std::nothrow) tagBranchInfo[nRows]();
        o.m_pSeatsPoint = new (std::nothrow) tagSeatPoint[nRows]();
        o.m_pSeatNoInt = new (std::nothrow) tagSeatNoInt[nRows]();
    }
    static bool HasTables(const CAccessOrvoImpl& o) {
        return o.m_pBranchInfo != nullptr || o.m_pSeatsPoint != nullptr || o.m_pSeatNoInt != nullptr;
    }
};

#endif  // ORVO_TESTS_SUPPORT_IMPL_PROBE_H
