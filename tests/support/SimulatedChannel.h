// One channel of the plug-in against the back-office simulator over
// loopback: the simulator with its default data, a manager made with
// CreateAccessManager, Init with the recording host's callbacks until both
// connections are registered, Start with a fake host. Whatever is still open
// is closed in reverse order when the channel goes. Usable as a member of a
// fixture or inside one test.
#ifndef ORVO_TESTS_SUPPORT_SIMULATED_CHANNEL_H
#define ORVO_TESTS_SUPPORT_SIMULATED_CHANNEL_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "AccessManagerInterface.h"
#include "tests/support/AccessCmdBuilder.h"
#include "tests/support/FakeHost.h"
#include "tests/support/RecordingHost.h"
#include "tools/simulator/BackOfficeSimulator.h"

namespace orvo_test {

class CSimulatedChannel {
public:
    explicit CSimulatedChannel(std::string strChannel, std::chrono::milliseconds wait = std::chrono::seconds(10))
        : m_strChannel(std::move(strChannel)), m_wait(wait) {}
    ~CSimulatedChannel() {
        Close();
        StopSimulator();
    }
    CSimulatedChannel(const CSimulatedChannel&) = delete;
    CSimulatedChannel& operator=(const CSimulatedChannel&) = delete;

    // Loads the default data and listens on a free port.
    ::testing::AssertionResult StartSimulator() {
        m_pSim = std::make_unique<orvo_sim::CBackOfficeSimulator>();
        std::string strError;
        if (!m_pSim->LoadDefaultData(&strError)) return ::testing::AssertionFailure() << "data: " << strError;
        if (!m_pSim->Start(0, &strError)) return ::testing::AssertionFailure() << "listen: " << strError;
        return ::testing::AssertionSuccess();
    }
    // Stops the simulator and lets it go, its descriptors with it.
    void StopSimulator() {
        if (m_pSim != nullptr) {
            m_pSim->Stop();
            m_pSim.reset();
        }
    }
    orvo_sim::CBackOfficeSimulator& Sim() { return *m_pSim; }

    // A record for this simulator: its loopback address and nothing else.
    CAccessCmdBuilder Cmd() const { return CAccessCmdBuilder().Servers(Loopback(m_pSim->Port())); }

    // Makes the manager and runs Init until both connections are registered.
    ::testing::AssertionResult Init(const tagAccessCmd& cmd) {
        if (m_pManager == nullptr) m_pManager = CreateAccessManager();
        if (m_pManager == nullptr) return ::testing::AssertionFailure() << "no manager";
        const int rc = m_pManager->Init(m_strChannel.c_str(), &cmd, RecordingHost::Instance().Callbacks());
        if (rc != 0) return ::testing::AssertionFailure() << "Init gave " << rc;
        if (!m_pSim->WaitForClients(2, m_wait, m_strChannel)) {
            return ::testing::AssertionFailure() << "the two connections did not register";
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Start() {
        const int rc = m_pManager->Start(&m_host);
        if (rc != 0) return ::testing::AssertionFailure() << "Start gave " << rc;
        return ::testing::AssertionSuccess();
    }
    // Stop, then Free.
    void Close() {
        if (m_pManager != nullptr) m_pManager->Stop();
        Free();
    }
    // Uninit and FreeAccessManager, for a test that stopped the manager itself.
    void Free() {
        if (m_pManager != nullptr) {
            m_pManager->Uninit();
            FreeAccessManager(&m_pManager);
        }
    }

    CAccessManagerInterface* Manager() const { return m_pManager; }
    FakeHost& Host() { return m_host; }
    const std::string& Channel() const { return m_strChannel; }

private:
    std::string m_strChannel;
    std::chrono::milliseconds m_wait;
    FakeHost m_host;
    std::unique_ptr<orvo_sim::CBackOfficeSimulator> m_pSim;
    CAccessManagerInterface* m_pManager = nullptr;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_SIMULATED_CHANNEL_H
