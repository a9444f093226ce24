// One trace task over any message: the line handed to the host is exactly
// the trace's format filled with the message's fields and its masked body,
// cut to the body's length plus 495; bytes that do not decode as a business
// message go over as they are, password values masked.
//
// Input: byte 0 picks sent or received and whether the rest is taken as
// packed bytes or as the fields of a message to pack (split at 0x1F bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzWorkObject.h"
#include "support/MessageTrace.h"
#include "support/PasswordMask.h"

using orvo_fuzz::Check;

namespace {

std::string g_line;
int g_nLines = 0;

int RecordTrace(const char* szText, int iLen) {
    Check(iLen >= 0 && (szText != nullptr || iLen == 0));
    g_line.assign(szText != nullptr ? szText : "", static_cast<size_t>(iLen));
    ++g_nLines;
    return 0;
}

std::vector<std::string> Split(const uint8_t* p, size_t n) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == 0x1F && parts.size() < 7) {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(p[i]));
        }
    }
    parts.resize(7);
    return parts;
}

// The text up to its first NUL: what a message keeps of a text field.
std::string Text(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 18) {
        return 0;
    }
    g_pfnTrace.store(&RecordTrace);
    const bool bSend = (data[0] & 1) != 0;
    const bool bRaw = (data[0] & 2) != 0;
    std::string packed;
    std::string expected;

    r7sdk::IR7Message* pMsg = NewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
    pMsg->AddRef();
    if (bRaw) {
        packed.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        // function, service, partition, trace id, error text, body, numbers
        std::vector<std::string> f = Split(data + 1, size - 1);
        pMsg->SetFunction(Text(f[0]).c_str());
        pMsg->SetService(Text(f[1]).c_str());
        pMsg->SetPartition(Text(f[2]).c_str());
        pMsg->SetTraceId(Text(f[3]).c_str());
        pMsg->SetErrorInfo(Text(f[4]).c_str());
        pMsg->SetBody(f[5].data(), static_cast<int>(f[5].size()), 1, 0, 0);
        int iNumbers[3] = {0, 0, 0};
        std::memcpy(iNumbers, f[6].data(), std::min(sizeof(iNumbers), f[6].size()));
        pMsg->SetHeaderInt(r7sdk::kHeaderTagDataId, iNumbers[0]);
        pMsg->SetErrorNo(iNumbers[1]);
        pMsg->SetReturnCode(iNumbers[2]);
        int iLen = 0;
        const void* p = pMsg->GetBuffer(&iLen);
        packed.assign(static_cast<const char*>(p), static_cast<size_t>(iLen));
    }

    if (pMsg->SetBuffer(packed.data(), static_cast<int>(packed.size())) != 0 ||
        pMsg->GetMessageType() != r7sdk::kMessageTypeBusiness) {
        expected = MaskPasswordValues(packed.data(), packed.size());
    } else {
        int nBody = 0;
        const char* pBody = pMsg->GetBody(&nBody);
        std::string body = pBody != nullptr ? std::string(pBody, static_cast<size_t>(nBody)) : std::string();
        body = MaskPasswordValues(body.data(), body.find('\0') == std::string::npos ? body.size() : body.find('\0'));
        expected = std::string("Func:") + pMsg->GetFunction() + ",Partion:" + pMsg->GetPartition() +
                   ",Service:" + pMsg->GetService() + ", Dataid:" + std::to_string(pMsg->GetHeaderInt(1));
        if (bSend) {
            expected += ", SendMsg:{" + body + "}";
        } else {
            expected += std::string(", TraceID:") + pMsg->GetTraceId() +
                        ", RetCode:" + std::to_string(pMsg->GetErrorNo()) +
                        ", RetMsg:" + std::string(pMsg->GetErrorInfo()).substr(0, 300) + ", Recv:{" + body + "}";
        }
        expected = expected.substr(0, body.size() + 495);
    }
    pMsg->Release();

    g_nLines = 0;
    TraceLogTask(std::make_shared<tagLogData>(packed.data(), static_cast<int>(packed.size()), bSend));
    Check(g_nLines == 1);
    Check(g_line == expected);
    return 0;
}
