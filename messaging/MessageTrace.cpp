#include "messaging/MessageTrace.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "messaging/PasswordMask.h"
#include "plugin/HostLog.h"
#include "plugin/ProcessState.h"
#include "plugin/SdkFactory.h"
#include "support/ThreadPool.h"

namespace {

// Room for the fixed texts and the header fields around the body; a line
// longer than the body plus this is cut.
const size_t kLineReserve = 496;
const size_t kRetMsgMax = 300;

const char* OrEmpty(const char* sz) { return sz != nullptr ? sz : ""; }

// The bytes as they came, with only password values hidden: a message that
// does not decode may still carry a JSON body.
void TraceRaw(const char* lpData, int iLen) {
    if (lpData == nullptr || iLen <= 0) {
        HostTrace("", 0);
        return;
    }
    std::string masked = MaskPasswordValues(lpData, static_cast<size_t>(iLen));
    HostTrace(masked.data(), static_cast<int>(masked.size()));
}

void TraceDecoded(r7sdk::IR7Message* pMsg, bool bSend) {
    int iBodyLen = 0;
    const char* pBody = pMsg->GetBody(&iBodyLen);
    size_t nBody = 0;
    if (pBody != nullptr && iBodyLen > 0) {
        const void* pNul = std::memchr(pBody, '\0', static_cast<size_t>(iBodyLen));
        nBody = pNul != nullptr ? static_cast<size_t>(static_cast<const char*>(pNul) - pBody)
                                : static_cast<size_t>(iBodyLen);
    }
    std::string body = MaskPasswordValues(pBody, nBody);

    size_t nBuffer = body.size() + kLineReserve;
    std::string line(nBuffer, '\0');
    int n;
    if (bSend) {
        n = std::snprintf(&line[0], nBuffer, "Func:%s,Partion:%s,Service:%s, Dataid:%d, SendMsg:{%s}",
                          OrEmpty(pMsg->GetFunction()), OrEmpty(pMsg->GetPartition()), OrEmpty(pMsg->GetService()),
                          pMsg->GetHeaderInt(r7sdk::kHeaderTagDataId), body.c_str());
    } else {
        std::string retMsg(OrEmpty(pMsg->GetErrorInfo()));
        if (retMsg.size() > kRetMsgMax) {
            retMsg.resize(kRetMsgMax);
        }
        n = std::snprintf(&line[0], nBuffer,
                          "Func:%s,Partion:%s,Service:%s, Dataid:%d, TraceID:%s, RetCode:%d, RetMsg:%s, Recv:{%s}",
                          OrEmpty(pMsg->GetFunction()), OrEmpty(pMsg->GetPartition()), OrEmpty(pMsg->GetService()),
                          pMsg->GetHeaderInt(r7sdk::kHeaderTagDataId), OrEmpty(pMsg->GetTraceId()), pMsg->GetErrorNo(),
                          retMsg.c_str(), body.c_str());
    }
    if (n < 0) {
        return;
    }
    size_t nLine = static_cast<size_t>(n);
    if (nLine > nBuffer - 1) {
        nLine = nBuffer - 1;
    }
    HostTrace(line.data(), static_cast<int>(nLine));
}

}  // namespace

tagLogData::tagLogData(const void* lpSrc, int iSrcLen, bool isSend) : lpData(nullptr), iLen(0), bSend(false) {
    if (lpSrc != nullptr && iSrcLen > 0) {
        lpData = new char[static_cast<size_t>(iSrcLen)];
        std::memcpy(lpData, lpSrc, static_cast<size_t>(iSrcLen));
        iLen = iSrcLen;
    }
    bSend = isSend;
}

tagLogData::~tagLogData() {
    delete[] lpData;
    lpData = nullptr;
    iLen = 0;
}

void PostTraceLog(const void* lpData, int iLen, bool isSend) {
    std::shared_ptr<ThreadPool> pPool;
    {
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        pPool = g_pThreadPool;
    }
    if (!pPool) {
        return;
    }
    try {
        std::shared_ptr<tagLogData> pLogData = std::make_shared<tagLogData>(lpData, iLen, isSend);
        pPool->Enqueue(&TraceLogTask, std::move(pLogData));
    } catch (...) {
        // No memory for the copy or the task: this one trace is lost, the
        // message itself still goes its way.
    }
}

void TraceLogTask(std::shared_ptr<tagLogData> pLogData) {
    if (!pLogData) {
        return;
    }
    r7sdk::IR7Message* pMsg = nullptr;
    try {
        pMsg = SdkNewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
        if (pMsg == nullptr) {
            TraceRaw(pLogData->lpData, pLogData->iLen);
            return;
        }
        pMsg->AddRef();
        int iLoad = pMsg->SetBuffer(pLogData->lpData, pLogData->iLen);
        if (iLoad != 0 || pMsg->GetMessageType() != r7sdk::kMessageTypeBusiness) {
            TraceRaw(pLogData->lpData, pLogData->iLen);
        } else {
            TraceDecoded(pMsg, pLogData->bSend);
        }
    } catch (...) {
        // A line that cannot be built is dropped; the worker goes on.
    }
    if (pMsg != nullptr) {
        pMsg->Release();
    }
}
