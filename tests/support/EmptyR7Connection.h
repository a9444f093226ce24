// An SDK connection that is always up, for test doubles: connecting and
// disconnecting succeed, a send gets handle 1, a receive fails, every text
// is "" and reference counting is the owner's business. A double overrides
// only what its test looks at.
#ifndef ORVO_TESTS_SUPPORT_EMPTY_R7_CONNECTION_H
#define ORVO_TESTS_SUPPORT_EMPTY_R7_CONNECTION_H

#include <cstdint>

#include "r7sdk.h"

namespace orvo_test {

class CEmptyR7Connection : public r7sdk::IR7Connection {
public:
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return -1; }
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int SetCallback(r7sdk::IR7Callback*) override { return 0; }
    int Connect(int) override { return 0; }
    int Disconnect(int, int) override { return 0; }
    int Send(const void*, int, int) override { return 1; }
    int Receive(int, void**, int*, int, int) override { return -1; }
    const char* GetServerAddress(int* pPort) override {
        if (pPort != nullptr) *pPort = 0;
        return "";
    }
    int GetStatus() override { return r7sdk::kStatusRegistered; }
    const char* GetErrorMsg(int) override { return ""; }
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_EMPTY_R7_CONNECTION_H
