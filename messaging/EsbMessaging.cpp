#include "messaging/EsbMessaging.h"

#include "AccessManagerInterface.h"
#include "core/AccessOrvoImpl.h"
#include "messaging/SendSpeedLimiter.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"

// The host calls both through plain pointers: nothing raised inside may
// leave them, and a failure answers -1 like bad arguments.
int SendESBMsg(r7sdk::IR7Connection* pConnection, const void* lpData, int iLen, int flags, int limit) try {
    if (pConnection == nullptr || lpData == nullptr || iLen <= 0) {
        HostLog(LOG_LEVEL_ERROR, "发送ESB消息，输入参数错误！pConnection[0x%x] lpData[0x%x] iLen[%d].",
                PtrLogArg(pConnection), PtrLogArg(lpData), iLen);
        return -1;
    }
    if (limit == 1) {
        g_sendSpeedLimiter.Wait();
    }
    PostTraceLog(lpData, iLen, true);
    int iResult = pConnection->Send(lpData, iLen, flags);
    if (iResult <= 0) {
        HostLog(LOG_LEVEL_ERROR, "发送数据错误，错误号：%d，错误信息：%s。", iResult,
                TextOrEmpty(pConnection->GetErrorMsg(iResult)));
    }
    return iResult;
} catch (...) {
    return -1;
}

int RecvESBMsg(r7sdk::IR7Connection* pConnection, int handle, void** ppData, int* pLen, int timeoutMs, int flags) try {
    if (pConnection == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "接收ESB消息响应，输入参数错误！");
        return -1;
    }
    int iResult = pConnection->Receive(handle, ppData, pLen, timeoutMs, flags);
    if (iResult == 0) {
        if (ppData != nullptr && pLen != nullptr) {
            PostTraceLog(*ppData, *pLen, false);
        }
    } else {
        HostLog(LOG_LEVEL_ERROR, "接收数据错误，错误号：%d，错误信息：%s。", iResult,
                TextOrEmpty(pConnection->GetErrorMsg(iResult)));
    }
    return iResult;
} catch (...) {
    return -1;
}

void* CAccessOrvoImpl::GetFunction(int iIndex) {
    switch (iIndex) {
        case 0: {
            PFN_SEND_ESB_MSG pfn = &SendESBMsg;
            return reinterpret_cast<void*>(pfn);
        }
        case 1: {
            PFN_RECV_ESB_MSG pfn = &RecvESBMsg;
            return reinterpret_cast<void*>(pfn);
        }
        default:
            return nullptr;
    }
}
