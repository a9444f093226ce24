/*
 * Turns the SDK's connection events into host log lines, reconnect requests and delivered
 * messages. The index fixed at construction picks the log text for a close and tells the owner
 * which connection to reconnect. Received bytes go through two independent steps, trace and then
 * host delivery, while connect and register events are only logged.
 */
#include "core/OrvoCallback.h"

#include <cstdio>

#include "core/AccessOrvoImpl.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"

COrvoCallback::COrvoCallback(int iIndex, CAccessOrvoImpl* pOwner) : m_iIndex(iIndex), m_pOwner(pOwner) {}

COrvoCallback::~COrvoCallback() = default;

int COrvoCallback::QueryInterface(std::uintptr_t, std::uintptr_t) { return 0; }

int COrvoCallback::AddRef() { return 0; }

// Returning 0 frees nothing, so the sink lives until its creator deletes it.
int COrvoCallback::Release() { return 0; }

// Every event runs on an SDK thread: nothing may escape back into the SDK.

void COrvoCallback::OnConnect(std::uintptr_t) {
    try {
        HostLog(LOG_LEVEL_DETAIL, "COrvoCallback::OnConnect");
    } catch (...) {
    }
}

void COrvoCallback::OnSafeConnect(std::uintptr_t) {
    try {
        HostLog(LOG_LEVEL_DETAIL, "COrvoCallback::OnSafeConnect");
    } catch (...) {
    }
}

void COrvoCallback::OnRegister(std::uintptr_t) {
    try {
        std::fputs("COrvoCallback::OnRegister\n", stdout);
        std::fflush(stdout);
        HostLog(LOG_LEVEL_DETAIL, "COrvoCallback::OnRegister");
    } catch (...) {
    }
}

void COrvoCallback::OnClose(std::uintptr_t) {
    try {
        if (m_iIndex == CONN_PUSH) {
            HostLog(LOG_LEVEL_PROGRESS, "主推连接,COrvoCallback::OnClose");
            HostLog(LOG_LEVEL_PROGRESS, "主推连接,与ZT连接被关闭");
        } else if (m_iIndex == CONN_POLL) {
            HostLog(LOG_LEVEL_PROGRESS, "轮询连接,COrvoCallback::OnClose");
            HostLog(LOG_LEVEL_PROGRESS, "轮询连接,与ZT连接被关闭");
        } else {
            // An index other than 0 or 1 ends here, without a log line or a reconnect request.
            return;
        }
        if (m_pOwner != nullptr) {
            m_pOwner->NotifyReconnect(m_iIndex);
        }
    } catch (...) {
    }
}

void COrvoCallback::OnOtherEvent(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {}

void COrvoCallback::OnReceived(std::uintptr_t, std::uintptr_t, const void* data, int len) {
    // The trace takes its own copy first; the bytes stay the SDK's.
    try {
        PostTraceLog(data, len, false);
    } catch (...) {
    }
    // A separate try block, so an exception while tracing does not cost the host the message.
    try {
        HostDeliver(data, len);
    } catch (...) {
    }
}
