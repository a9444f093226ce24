#include "plugin/AccessOrvoManagerImpl.h"

#include <memory>
#include <mutex>
#include <new>

#include "core/AccessOrvoImpl.h"
#include "support/MessageTrace.h"
#include "support/ThreadPool.h"

namespace {

// Counted under g_threadPoolMutex, together with the handle it decides on.
unsigned s_nLiveManagers = 0;

}  // namespace

CAccessOrvoManagerImpl::CAccessOrvoManagerImpl() : m_pImpl(nullptr) {
    try {
        m_pImpl = new (std::nothrow) CAccessOrvoImpl();
    } catch (...) {
        m_pImpl = nullptr;
    }
    // No log function exists yet, so nothing of this can be reported.
    try {
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        ++s_nLiveManagers;
        if (m_pImpl != nullptr && !g_pThreadPool) {
            // A pool whose worker cannot start leaves the handle empty; the
            // traces are dropped until a later manager manages to make one.
            g_pThreadPool = std::make_shared<ThreadPool>(1);
        }
    } catch (...) {
    }
}

CAccessOrvoManagerImpl::~CAccessOrvoManagerImpl() {
    if (m_pImpl != nullptr) {
        try {
            delete m_pImpl;
        } catch (...) {
        }
        m_pImpl = nullptr;
    }
    std::shared_ptr<ThreadPool> pPool;
    try {
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        if (s_nLiveManagers > 0) {
            --s_nLiveManagers;
        }
        if (s_nLiveManagers == 0) {
            pPool.swap(g_pThreadPool);
        }
    } catch (...) {
    }
    // Stopped outside the guard: the queued traces run first, and a trace
    // being posted meanwhile must not wait on them.
    try {
        if (pPool) {
            pPool->Stop(true);
            pPool.reset();
        }
    } catch (...) {
    }
}

unsigned CAccessOrvoManagerImpl::LiveManagers() {
    std::lock_guard<std::mutex> lock(g_threadPoolMutex);
    return s_nLiveManagers;
}

int CAccessOrvoManagerImpl::Init(const char* szTransName, const tagAccessCmd* pCmd,
                                 const tagHostCallbacks* pCallbacks) {
    return m_pImpl != nullptr ? m_pImpl->Init(szTransName, pCmd, pCallbacks) : -1;
}

void CAccessOrvoManagerImpl::Uninit() {
    if (m_pImpl != nullptr) {
        m_pImpl->Uninit();
    }
}

int CAccessOrvoManagerImpl::Start(CHostInterface* pHost) { return m_pImpl != nullptr ? m_pImpl->Start(pHost) : -1; }

void CAccessOrvoManagerImpl::Stop() {
    if (m_pImpl != nullptr) {
        m_pImpl->Stop();
    }
}

bool CAccessOrvoManagerImpl::CheckOnline(r7sdk::IR7Message* pMsg) {
    return m_pImpl != nullptr ? m_pImpl->CheckOnline(pMsg) : false;
}

CConfigInterface* CAccessOrvoManagerImpl::GetConfig() { return m_pImpl != nullptr ? m_pImpl->GetConfig() : nullptr; }

r7sdk::IR7Connection* CAccessOrvoManagerImpl::GetConnection(int iIndex) {
    return m_pImpl != nullptr ? m_pImpl->GetConnection(iIndex) : nullptr;
}

void* CAccessOrvoManagerImpl::GetFunction(int iIndex) {
    return m_pImpl != nullptr ? m_pImpl->GetFunction(iIndex) : nullptr;
}

int CAccessOrvoManagerImpl::RecordProcessedNo(int iPubdataNum, const char* szBusinessNo, const char* szConfirmNo,
                                              int iMode) {
    return m_pImpl != nullptr ? m_pImpl->RecordProcessedNo(iPubdataNum, szBusinessNo, szConfirmNo, iMode) : -1;
}

void CAccessOrvoManagerImpl::SendLoginCommand(const tagAccessCmd* pCmd, int hwnd) {
    if (m_pImpl != nullptr) {
        m_pImpl->SendLoginCommand(pCmd, hwnd);
    }
}

int CAccessOrvoManagerImpl::OnRecordProcessedNoAns(r7sdk::IR7Message* pMsg) {
    return m_pImpl != nullptr ? m_pImpl->OnRecordProcessedNoAns(pMsg) : -1;
}

int CAccessOrvoManagerImpl::UnpackMessage(r7sdk::IR7Message* pMsg, const void* lpData, int iLen) {
    return m_pImpl != nullptr ? m_pImpl->UnpackMessage(pMsg, lpData, iLen) : -1;
}

const char* CAccessOrvoManagerImpl::GetMessageFunction(r7sdk::IR7Message* pMsg) {
    return m_pImpl != nullptr ? m_pImpl->GetMessageFunction(pMsg) : nullptr;
}
