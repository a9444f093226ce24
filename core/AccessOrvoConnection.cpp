// The two SDK connections of a work object: Connect (a step of Init), the
// per-connection reconnect threads that Start runs and Stop ends, the wake-up
// that the event sinks send on a close, and Uninit.
//
// Each connection has a mutex and a condition variable (made by Init); the
// mutex guards that connection's reconnect flag, and Stop sets the atomic
// stop flag under each mutex in turn so a thread that has just tested its
// condition cannot miss the wake-up. No lock is held while the SDK, the host
// or the log is called.
//
// Decisions where the host leaves the order open:
// - Start with a null host object keeps no function table; a reconnect that
//   would set the subsystem online then logs that it cannot.
// - Start before Init made the mutex pairs starts no thread.
// - A second Start while the threads of an earlier one still run does
//   nothing: one reconnect thread per connection, one function table.
// - Uninit while the threads still run ends them first, as Stop does, so no
//   thread touches what it releases.
#include <cstring>
#include <exception>
#include <new>

#include "PublishedRecords.h"
#include "core/AccessOrvoImpl.h"
#include "core/OrvoCallback.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kDisconnectTimeoutMs = 5000;

const char* ConnName(int iIndex) { return iIndex == CONN_PUSH ? "主推" : "轮询"; }

template <typename T>
void DeleteGuarded(T*& p) {
    try {
        delete p;
    } catch (...) {
    }
    p = nullptr;
}

template <typename T>
void DeleteArrayGuarded(T*& p) {
    try {
        delete[] p;
    } catch (...) {
    }
    p = nullptr;
}

}  // namespace

bool CAccessOrvoImpl::Connect() {
    if (m_pConfig == nullptr) {
        return false;
    }
    m_pConfig->SetInt("r7sdk", "init_recv_buf_size", 4096);
    m_pConfig->SetInt("r7sdk", "init_send_buf_size", 4096);
    m_pConfig->SetInt("r7sdk", "send_queue_size", 20000);
    m_pConfig->SetInt("r7sdk", "heartbeat_time", 5);
    m_pConfig->SetString("safe", "safe_level", "none");

    for (int i = 0; i < CONN_COUNT; ++i) {
        const char* szName = ConnName(i);
        if (m_pConnection[i] == nullptr) {
            m_pConnection[i] = SdkNewConnection(m_pConfig->GetInnerConfig());
            if (m_pConnection[i] == nullptr) {
                HostLog(LOG_LEVEL_ERROR, "%s:创建Orvo连接对象失败!", szName);
                return false;
            }
            m_pConnection[i]->AddRef();
        }
        r7sdk::IR7Connection* pConn = m_pConnection[i];
        pConn->SetCallback(m_pCallback[i]);

        HostLog(LOG_LEVEL_PROGRESS, "%s:开始连接 %s.", szName,
                TextOrEmpty(m_pConfig->GetString("r7sdk", "servers", "")));
        const int rc = pConn->Connect(kConnectTimeoutMs);
        int iPort = 0;
        const char* szHost = TextOrEmpty(pConn->GetServerAddress(&iPort));
        if (rc != 0) {
            HostLog(LOG_LEVEL_PROGRESS, "%s:Orvo[%s:%d]连接失败, 错误号: %d, 错误信息:%s", szName, szHost, iPort, rc,
                    TextOrEmpty(pConn->GetErrorMsg(rc)));
            return false;
        }
        const int iStatus = pConn->GetStatus();
        if ((iStatus & r7sdk::kStatusRegistered) == 0) {
            HostLog(LOG_LEVEL_PROGRESS, "%s:连接[%s:%d]状态错误, 错误号: %d, 错误信息:%s", szName, szHost, iPort,
                    iStatus, TextOrEmpty(pConn->GetErrorMsg(iStatus)));
            return false;
        }
        HostLog(LOG_LEVEL_PROGRESS, "%s:连接[%s:%d]成功", szName, szHost, iPort);
    }
    return true;
}

int CAccessOrvoImpl::Start(CHostInterface* pHost) {
    try {
        for (const std::thread& t : m_vecThreads) {
            if (t.joinable()) {
                return 0;
            }
        }
        m_pHostFuncs = pHost != nullptr ? pHost->GetFunctionTable() : nullptr;
        if (m_vecMutex.size() < CONN_COUNT || m_vecCond.size() < CONN_COUNT) {
            return 0;
        }
        for (int i = 0; i < CONN_COUNT; ++i) {
            m_vecThreads.emplace_back(&CAccessOrvoImpl::ReconnectThread, this, i);
        }
    } catch (...) {
        // A thread that could not be started is simply missing; the one that
        // did start is ended by Stop as usual.
    }
    return 0;
}

void CAccessOrvoImpl::Stop() {
    if (m_vecMutex.empty()) {
        m_bStop = true;
    }
    for (std::size_t i = 0; i < m_vecMutex.size() && i < m_vecCond.size(); ++i) {
        {
            std::lock_guard<std::mutex> lock(*m_vecMutex[i]);
            m_bStop = true;
        }
        m_vecCond[i]->notify_all();
    }
    for (std::thread& t : m_vecThreads) {
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) {
            try {
                t.join();
            } catch (...) {
            }
        }
    }
}

void CAccessOrvoImpl::NotifyReconnect(int iIndex) {
    if (iIndex < 0 || iIndex >= CONN_COUNT || static_cast<std::size_t>(iIndex) >= m_vecMutex.size() ||
        static_cast<std::size_t>(iIndex) >= m_vecCond.size()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(*m_vecMutex[iIndex]);
        m_bReconnect[iIndex] = true;
    }
    m_vecCond[iIndex]->notify_one();
}

int CAccessOrvoImpl::ReconnectThread(int iIndex) {
    const char* szName = ConnName(iIndex);
    try {
        std::mutex& mutex = *m_vecMutex[iIndex];
        std::condition_variable& cond = *m_vecCond[iIndex];
        for (;;) {
            if (m_bStop) {
                break;
            }
            {
                std::unique_lock<std::mutex> lock(mutex);
                cond.wait(lock, [&] { return m_bReconnect[iIndex] || m_bStop; });
            }
            r7sdk::IR7Connection* pConn = m_pConnection[iIndex];
            if (pConn == nullptr) {
                HostLog(LOG_LEVEL_PROGRESS, "%s:Orvo连接对象为空，重连线程退出!", szName);
                break;
            }

            bool bStopped = false;
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (m_bStop) {
                        bStopped = true;
                        break;
                    }
                    m_bReconnect[iIndex] = false;
                }
                if (pConn->GetStatus() != 0) {
                    break;
                }
                HostLog(LOG_LEVEL_PROGRESS, "%s:Orvo开始重连...", szName);
                const int rc = pConn->Connect(kConnectTimeoutMs);
                int iPort = 0;
                const char* szHost = TextOrEmpty(pConn->GetServerAddress(&iPort));
                if (rc != 0) {
                    HostLog(LOG_LEVEL_PROGRESS, "%s:Orvo[%s:%d]重连失败, 错误号: %d, 错误信息:%s。", szName, szHost,
                            iPort, rc, TextOrEmpty(pConn->GetErrorMsg(rc)));
                    continue;
                }
                HostLog(LOG_LEVEL_PROGRESS, "%s:Orvo[%s:%d]重连成功!", szName, szHost, iPort);
                if (m_pConfig == nullptr) {
                    HostLog(LOG_LEVEL_ERROR, "%s:Orvo重连线程，配置对象为空！", szName);
                } else if (iIndex == CONN_PUSH) {
                    char szSection[sizeof(m_szTransName)];
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        std::memcpy(szSection, m_szTransName, sizeof(szSection));
                    }
                    if (m_pConfig->GetInt(szSection, "wt", 0) != 0) {
                        const tagHostFunctions* pFuncs = m_pHostFuncs;
                        if (pFuncs == nullptr || pFuncs->pfnSetSubsystemOnline == nullptr) {
                            HostLog(LOG_LEVEL_ERROR, "主推:Orvo[%s:%d]重连线程中无主机函数表，无法设置子系统在线!",
                                    szHost, iPort);
                        } else {
                            const int iRet = pFuncs->pfnSetSubsystemOnline(1);
                            if (iRet != 0) {
                                HostLog(LOG_LEVEL_PROGRESS,
                                        "主推:Orvo[%s:%d]重连线程中设置子系统在线失败，返回：%d，断开重新连接!", szHost,
                                        iPort, iRet);
                                pConn->Disconnect(0, kDisconnectTimeoutMs);
                            }
                        }
                    }
                }
                break;
            }
            if (bStopped) {
                break;
            }
        }
    } catch (...) {
        // Nothing leaves a thread body; the thread ends as if stopped.
    }
    try {
        HostLog(LOG_LEVEL_PROGRESS, "%s:Orvo重连线程退出!", szName);
    } catch (...) {
    }
    return 0;
}

void CAccessOrvoImpl::Uninit() {
    for (const std::thread& t : m_vecThreads) {
        if (t.joinable()) {
            Stop();
            break;
        }
    }

    DeleteGuarded(m_pConfig);
    for (int i = 0; i < CONN_COUNT; ++i) {
        if (m_pConnection[i] != nullptr) {
            m_pConnection[i]->Disconnect(0, kDisconnectTimeoutMs);
            m_pConnection[i]->Release();
            m_pConnection[i] = nullptr;
        }
        DeleteGuarded(m_pCallback[i]);
    }
    DeleteArrayGuarded(m_pBranchInfo);
    DeleteArrayGuarded(m_pSeatsPoint);
    DeleteArrayGuarded(m_pSeatNoInt);
    if (m_pRecordNoMsg != nullptr) {
        m_pRecordNoMsg->Release();
        m_pRecordNoMsg = nullptr;
    }
    if (m_pLoginMsg != nullptr) {
        m_pLoginMsg->Release();
        m_pLoginMsg = nullptr;
    }
}
