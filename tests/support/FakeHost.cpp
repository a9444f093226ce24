#include "support/FakeHost.h"

#include <cstring>

namespace orvo_test {
namespace {
// The online call is a plain function: it finds its host through this.
std::atomic<FakeHost*> s_current{nullptr};
}  // namespace

FakeHost::FakeHost() {
    std::memset(&m_functions, 0, sizeof(m_functions));
    m_functions.pfnSetSubsystemOnline = &OnSetSubsystemOnline;
    s_current.store(this);
}

FakeHost::~FakeHost() {
    FakeHost* self = this;
    s_current.compare_exchange_strong(self, nullptr);
}

tagHostFunctions* FakeHost::GetFunctionTable() {
    ++tableRequests;
    return &m_functions;
}

int FakeHost::OnSetSubsystemOnline(int iOnline) {
    FakeHost* host = s_current.load();
    if (host == nullptr) {
        return -1;
    }
    host->lastOnlineArg = iOnline;
    ++host->onlineCalls;
    return host->onlineResult.load();
}

}  // namespace orvo_test
