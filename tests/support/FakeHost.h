// A host object whose function table's online call is scripted by the test.
#ifndef ORVO_TESTS_SUPPORT_FAKE_HOST_H
#define ORVO_TESTS_SUPPORT_FAKE_HOST_H

#include <atomic>

#include "HostInterface.h"

namespace orvo_test {

class FakeHost : public CHostInterface {
public:
    FakeHost();
    ~FakeHost();

    void HostEntry01() override {}
    void HostEntry02() override {}
    void HostEntry03() override {}
    void HostEntry04() override {}
    void HostEntry05() override {}
    void HostEntry06() override {}
    void HostEntry07() override {}
    void HostEntry08() override {}
    void HostEntry09() override {}
    void HostEntry10() override {}
    void HostEntry11() override {}
    void HostEntry12() override {}
    void HostEntry13() override {}
    void HostEntry14() override {}
    void HostEntry15() override {}
    void HostEntry16() override {}
    tagHostFunctions* GetFunctionTable() override;

    // What the online call returns; how often and with what it was called.
    std::atomic<int> onlineResult{0};
    std::atomic<int> onlineCalls{0};
    std::atomic<int> lastOnlineArg{-1};
    std::atomic<int> tableRequests{0};

private:
    static int OnSetSubsystemOnline(int iOnline);
    tagHostFunctions m_functions;
};

}  // namespace orvo_test

#endif
