// What the fuzz targets share: a work object wired to the real configuration
// adapter and to a push connection that answers every request with one
// packed answer, and an abort that libFuzzer reports as a finding.
#ifndef ORVO_FUZZ_FUZZ_WORK_OBJECT_H
#define ORVO_FUZZ_FUZZ_WORK_OBJECT_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "PublishedRecords.h"
#include "config/AccessOrvoConfigImpl.h"
#include "core/AccessOrvoImpl.h"
#include "r7sdk.h"
#include "support/HostCalls.h"
#include "tests/support/EmptyR7Connection.h"
#include "tests/support/ImplProbe.h"

namespace orvo_fuzz {

inline void Check(bool bHolds) {
    if (!bHolds) {
        std::abort();
    }
}

// Formats every log line as the host would, so that a wrong argument for a
// format shows.
inline int FormattingLog(int, const char* szFormat, ...) {
    char szLine[8192];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    return 0;
}

inline void InstallFormattingLog() { g_pfnLog.store(&FormattingLog); }

// Answers every send with handle 1 and every receive with the packed answer
// set last; reference counting is the owner's business.
class AnsweringConnection : public orvo_test::CEmptyR7Connection {
public:
    int Send(const void*, int, int) override {
        ++nSends;
        return 1;
    }
    int Receive(int, void** ppData, int* pLen, int, int) override {
        *ppData = &m_sAnswer[0];
        *pLen = static_cast<int>(m_sAnswer.size());
        return 0;
    }
    const char* GetServerAddress(int* pPort) override {
        if (pPort != nullptr) *pPort = 0;
        return "127.0.0.1";
    }
    const char* GetErrorMsg(int) override { return "fuzz"; }

    // The answer: a business message with this body and return code.
    void SetAnswer(const char* pBody, size_t nBody, int iReturnCode) {
        r7sdk::IR7Message* pMsg = NewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
        pMsg->AddRef();
        pMsg->SetBody(pBody, static_cast<int>(nBody), 1, 0, 0);
        pMsg->SetReturnCode(iReturnCode);
        pMsg->SetErrorInfo("\xE9\x94\x99");
        int iLen = 0;
        const void* pData = pMsg->GetBuffer(&iLen);
        m_sAnswer.assign(static_cast<const char*>(pData), static_cast<size_t>(iLen));
        pMsg->Release();
    }

    int nSends = 0;

private:
    std::string m_sAnswer = std::string(1, '\0');
};

}  // namespace orvo_fuzz

#endif  // ORVO_FUZZ_FUZZ_WORK_OBJECT_H
