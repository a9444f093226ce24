/*
 * A static function reached through the table finds the current host in an atomic pointer, counts
 * the call under that host's mutex and wakes those in WaitForOnline. The most recently constructed
 * host receives the calls.
 */
#include "tools/host/HostObject.h"

#include <atomic>
#include <string>

#include "tools/host/Console.h"

namespace orvo_host {
namespace {

// The function table is a plain table of function addresses: the one that
// sets the subsystem online finds its host through this.
std::atomic<CExampleHost*> g_pHost{nullptr};

}  // namespace

CExampleHost::CExampleHost() : m_functions{} {
    m_functions.pfnSetSubsystemOnline = &CExampleHost::SetSubsystemOnline;
    g_pHost.store(this);
}

CExampleHost::~CExampleHost() {
    CExampleHost* self = this;
    // The pointer is cleared only if it still names this host, so destroying an older host leaves
    // a newer one in place. The local copy is needed because a failed exchange writes the current
    // value into it.
    g_pHost.compare_exchange_strong(self, nullptr);
}

tagHostFunctions* CExampleHost::GetFunctionTable() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_iTableRequests;
    return &m_functions;
}

int CExampleHost::SetSubsystemOnline(int iOnline) {
    try {
        CExampleHost* pHost = g_pHost.load();
        CConsole::Instance().Line("[host]", "the plug-in sets the subsystem online (" + std::to_string(iOnline) + ")");
        if (pHost != nullptr) {
            std::lock_guard<std::mutex> lock(pHost->m_mutex);
            // This counts calls, whatever iOnline holds; a call with 0 also adds one.
            ++pHost->m_iOnline;
            pHost->m_cv.notify_all();
        }
    } catch (...) {
    }
    return 0;
}

void CExampleHost::Unexpected(int iEntry) {
    CConsole::Instance().Line("[host]", "host entry " + std::to_string(iEntry) + " called; the example host has none");
}

int CExampleHost::OnlineCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iOnline;
}

int CExampleHost::FunctionTableRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iTableRequests;
}

bool CExampleHost::WaitForOnline(int iSeen, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_iOnline > iSeen; });
}

}  // namespace orvo_host
