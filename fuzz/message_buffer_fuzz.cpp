// Packed bytes from a peer loaded into a message: anything that loads must
// read back through every getter and pack again to exactly the same bytes,
// and anything else must leave the message empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "r7sdk.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) {
        std::abort();
    }
}

// Touches every byte of a text the message hands out.
size_t Touch(const char* sz) {
    Check(sz != nullptr);
    return std::strlen(sz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static r7sdk::IR7Message* pMsg = [] {
        r7sdk::IR7Message* p = NewMessage(0, nullptr, 1);
        p->AddRef();
        return p;
    }();
    if (size > 1 << 20) {
        return 0;
    }
    int iLoaded = pMsg->SetBuffer(data, static_cast<int>(size));
    if (iLoaded != 0) {
        int iBody = -1;
        Check(pMsg->GetBody(&iBody) == nullptr && iBody == 0);
        Check(*pMsg->GetFunction() == '\0' && pMsg->GetReturnCode() == 0);
        return 0;
    }
    size_t n = Touch(pMsg->GetFunction()) + Touch(pMsg->GetService()) + Touch(pMsg->GetPartition()) +
               Touch(pMsg->GetTraceId()) + Touch(pMsg->GetErrorInfo());
    (void)n;
    pMsg->GetMessageType();
    pMsg->GetReturnCode();
    pMsg->GetErrorNo();
    pMsg->GetHeaderInt(r7sdk::kHeaderTagDataId);
    int iBody = -1;
    const char* pBody = pMsg->GetBody(&iBody);
    Check(iBody >= 0 && (pBody != nullptr || iBody == 0));
    if (pBody != nullptr && iBody > 0) {
        volatile char c = pBody[0];
        c = pBody[iBody - 1];
        (void)c;
    }
    int iPacked = -1;
    const void* pPacked = pMsg->GetBuffer(&iPacked);
    Check(pPacked != nullptr && static_cast<size_t>(iPacked) == size);
    Check(std::memcmp(pPacked, data, size) == 0);
    return 0;
}
