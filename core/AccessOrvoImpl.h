// The work object: all state of one transaction channel.
//
// Lifecycle (host threads, one call at a time): Init creates what is missing,
// writes the host's parameters, connects and loads the start-up data; Start
// runs one reconnect thread per connection; Stop ends them; Uninit releases
// what Init made. The SDK reaches the object through the event sinks at any
// time between Connect and the release of the connections.
//
// The operations are defined next to the subsystem they belong to:
// core/ (lifecycle, connections), messaging/ (back-office operations) and
// startup/ (the last stage of Init).
#ifndef ORVO_CORE_ACCESS_ORVO_IMPL_H
#define ORVO_CORE_ACCESS_ORVO_IMPL_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AccessManagerInterface.h"
#include "ConfigInterface.h"
#include "HostInterface.h"
#include "r7sdk.h"

class COrvoCallback;
struct tagBranchInfo;
struct tagSeatPoint;
struct tagSeatNoInt;

// Connection indexes.
enum { CONN_PUSH = 0, CONN_POLL = 1, CONN_COUNT = 2 };

class CAccessOrvoImpl {
public:
    CAccessOrvoImpl();
    ~CAccessOrvoImpl();
    CAccessOrvoImpl(const CAccessOrvoImpl&) = delete;
    CAccessOrvoImpl& operator=(const CAccessOrvoImpl&) = delete;

    // Lifecycle.
    int Init(const char* szTransName, const tagAccessCmd* pCmd, const tagHostCallbacks* pCallbacks);
    int SetConnectionParams(const char* szTransName, const tagAccessCmd* pCmd);
    void Uninit();
    int Start(CHostInterface* pHost);
    void Stop();
    bool Connect();
    void NotifyReconnect(int iIndex);
    int ReconnectThread(int iIndex);

    // Getters.
    CConfigInterface* GetConfig();
    r7sdk::IR7Connection* GetConnection(int iIndex);
    void* GetFunction(int iIndex);

    // Back-office operations.
    bool CheckOnline(r7sdk::IR7Message* pMsg);
    int RecordProcessedNo(int iPubdataNum, const char* szBusinessNo, const char* szConfirmNo, int iMode);
    int OnRecordProcessedNoAns(r7sdk::IR7Message* pMsg);
    int SendLoginCommand(const tagAccessCmd* pCmd, int hwnd);
    int UnpackMessage(r7sdk::IR7Message* pMsg, const void* lpData, int iLen);
    const char* GetMessageFunction(r7sdk::IR7Message* pMsg);

    // Start-up stage.
    int InitOfferParams();
    int GetTransParam();
    int ParseConfigText(const char* pSection, const char* pData, CConfigInterface* pConfig);

private:
    friend struct CAccessOrvoImplProbe;  // tests reach the private steps and fields

    std::string _RequestTransParam();
    std::string _LoadTransParamXml();
    int _GetBrachTable();
    int _GetBranchPrefix();
    int _GetSeatProp();
    int _AllocSeatTables(const unsigned& nRows);

    char m_szTransName[ACCESS_TRANS_NAME_MAX_BYTES + 1];
    CConfigInterface* m_pConfig;
    r7sdk::IR7Connection* m_pConnection[CONN_COUNT];
    COrvoCallback* m_pCallback[CONN_COUNT];
    r7sdk::IR7Message* m_pRecordNoMsg;
    r7sdk::IR7Message* m_pLoginMsg;
    tagBranchInfo* m_pBranchInfo;
    tagSeatPoint* m_pSeatsPoint;
    tagSeatNoInt* m_pSeatNoInt;
    std::atomic<bool> m_bStop;
    bool m_bReconnect[CONN_COUNT];
    std::vector<std::shared_ptr<std::condition_variable>> m_vecCond;
    std::vector<std::shared_ptr<std::mutex>> m_vecMutex;
    std::vector<std::thread> m_vecThreads;
    tagHostFunctions* m_pHostFuncs;
};

#endif  // ORVO_CORE_ACCESS_ORVO_IMPL_H
