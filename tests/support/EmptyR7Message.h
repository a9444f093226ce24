// An SDK message that holds nothing, for test doubles: every text is "",
// every number 0, every setter succeeds, and the type is a business
// message. A double overrides only what its test looks at.
#ifndef ORVO_TESTS_SUPPORT_EMPTY_R7_MESSAGE_H
#define ORVO_TESTS_SUPPORT_EMPTY_R7_MESSAGE_H

#include <cstdint>

#include "r7sdk.h"

namespace orvo_test {

class CEmptyR7Message : public r7sdk::IR7Message {
public:
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return 0; }
    int AddRef() override { return 1; }
    int Release() override { return 0; }
    int SetFunction(const char*) override { return 0; }
    const char* GetFunction() override { return ""; }
    int SetBody(const void*, int, int, int, int) override { return 0; }
    const char* GetBody(int* pLen) override {
        if (pLen != nullptr) *pLen = 0;
        return nullptr;
    }
    int GetMessageType() override { return r7sdk::kMessageTypeBusiness; }
    int SetService(const char*) override { return 0; }
    const char* GetService() override { return ""; }
    const char* GetTraceId() override { return ""; }
    int GetErrorNo() override { return 0; }
    const char* GetErrorInfo() override { return ""; }
    int GetReturnCode() override { return 0; }
    int SetBuffer(const void*, int) override { return 0; }
    const void* GetBuffer(int* pLen) override {
        if (pLen != nullptr) *pLen = 0;
        return nullptr;
    }
    void Reset() override {}
    int GetHeaderInt(int) override { return 0; }
    const char* GetPartition() override { return ""; }
    int SetMessageType(int) override { return 0; }
    int SetTraceId(const char*) override { return 0; }
    int SetPartition(const char*) override { return 0; }
    int SetHeaderInt(int, int) override { return 0; }
    int SetReturnCode(int) override { return 0; }
    int SetErrorNo(int) override { return 0; }
    int SetErrorInfo(const char*) override { return 0; }
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_EMPTY_R7_MESSAGE_H
