// Messages as bytes on the wire, packed and read back with the SDK's own
// message (made directly, past the plug-in's factory seam, so that a test's
// refusing or counting factory does not see the doubles' own messages).
// Header-only, for the fuzz targets and the benchmarks too.
#ifndef ORVO_TESTS_SUPPORT_PACKED_MESSAGE_H
#define ORVO_TESTS_SUPPORT_PACKED_MESSAGE_H

#include <string>

#include "r7sdk.h"

namespace orvo_test {

// What a packed message holds; ok is false for bytes that no message loads.
struct DecodedMessage {
    bool ok = false;
    std::string service;
    std::string function;
    std::string body;
    int flags = 0;  // the send's flags, where a double records them
};

inline DecodedMessage DecodePacked(const void* pData, int iLen) {
    DecodedMessage out;
    r7sdk::IR7Message* pMsg = NewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
    if (pMsg == nullptr) return out;
    pMsg->AddRef();
    if (pMsg->SetBuffer(pData, iLen) == 0) {
        out.ok = true;
        out.service = pMsg->GetService() != nullptr ? pMsg->GetService() : "";
        out.function = pMsg->GetFunction() != nullptr ? pMsg->GetFunction() : "";
        int n = 0;
        const char* pBody = pMsg->GetBody(&n);
        out.body = pBody != nullptr ? std::string(pBody, static_cast<size_t>(n)) : std::string();
    }
    pMsg->Release();
    return out;
}

// The bytes of an answer as the back office sends it.
struct tagAnswerFields {
    bool hasBody = true;
    std::string body;
    int returnCode = 0;
    int errorNo = 0;
    std::string errorInfo;
};

inline std::string PackAnswer(const tagAnswerFields& answer) {
    r7sdk::IR7Message* pMsg = NewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
    pMsg->AddRef();
    if (answer.hasBody) pMsg->SetBody(answer.body.data(), static_cast<int>(answer.body.size()), 1, 0, 0);
    pMsg->SetReturnCode(answer.returnCode);
    pMsg->SetErrorNo(answer.errorNo);
    pMsg->SetErrorInfo(answer.errorInfo.c_str());
    int iLen = 0;
    const void* pData = pMsg->GetBuffer(&iLen);
    std::string packed(static_cast<const char*>(pData), static_cast<size_t>(iLen));
    pMsg->Release();
    return packed;
}

inline std::string PackAnswer(const std::string& body) {
    tagAnswerFields answer;
    answer.body = body;
    return PackAnswer(answer);
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_PACKED_MESSAGE_H
