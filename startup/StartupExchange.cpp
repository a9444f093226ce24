#include "startup/StartupExchange.h"

#include <cstddef>

#include "messaging/EsbMessaging.h"
#include "messaging/SafeJson.h"
#include "messaging/TextHelpers.h"
#include "startup/AnswerFields.h"
#include "startup/StartupRequest.h"
#include "support/HostCalls.h"

namespace {

constexpr int kAnswerTimeoutMs = 5000;

}  // namespace

bool ExchangeStartupRequest(r7sdk::IR7Message* pMsg, r7sdk::IR7Connection* pConnection, const char* szFunction,
                            const rapidjson::StringBuffer& body, const tagExchangeTexts& texts,
                            tagAnswerBytes* pAnswer) {
    pMsg->SetFunction(szFunction);
    pMsg->SetBody(body.GetString(), static_cast<int>(body.GetSize()), 1, 0, 0);
    int iPackedLen = 0;
    const void* lpPacked = pMsg->GetBuffer(&iPackedLen);

    const int iHandle = SendESBMsg(pConnection, lpPacked, iPackedLen, 0, 0);
    if (iHandle <= 0) {
        HostLog(LOG_LEVEL_ERROR, texts.szSendFailed, szFunction, ConnErrorText(pConnection, iHandle));
        return false;
    }
    // The SDK is handed cleared outs.
    pAnswer->lpData = nullptr;
    pAnswer->iLen = 0;
    const int iRecv = RecvESBMsg(pConnection, iHandle, &pAnswer->lpData, &pAnswer->iLen, kAnswerTimeoutMs, 0);
    if (iRecv != 0) {
        HostLog(LOG_LEVEL_ERROR, texts.szRecvFailed, szFunction, ConnErrorText(pConnection, iRecv));
        return false;
    }
    return true;
}

bool CheckTableAnswer(r7sdk::IR7Message* pMsg, const tagAnswerBytes& answer, const char* szFunction,
                      const tagTableAnswerTexts& texts, rapidjson::Document* pDoc) {
    if (pMsg->SetBuffer(answer.lpData, answer.iLen) != 0) {
        HostLog(LOG_LEVEL_ERROR, texts.szLoadFailed, szFunction, Utf8ToAnsi(TextOrEmpty(pMsg->GetErrorInfo())).c_str());
        return false;
    }
    int iBodyLen = 0;
    const char* pBody = pMsg->GetBody(&iBodyLen);
    if (pBody == nullptr) {
        HostLog(LOG_LEVEL_ERROR, texts.szNoBody, szFunction, Utf8ToAnsi(TextOrEmpty(pMsg->GetErrorInfo())).c_str());
        return false;
    }
    if (!texts.pfnReturnCodeOk(pMsg)) {
        return false;
    }

    if (!ParseJsonSafe(*pDoc, pBody, static_cast<size_t>(iBodyLen < 0 ? 0 : iBodyLen))) {
        HostLog(LOG_LEVEL_ERROR, texts.szNotJson);
        return false;
    }
    if (HoldsNoElement(*pDoc)) {
        HostLog(LOG_LEVEL_ERROR, texts.szNoElement);
        return false;
    }
    if (!pDoc->IsArray()) {
        HostLog(LOG_LEVEL_ERROR, texts.szNotArray);
        return false;
    }
    return true;
}
