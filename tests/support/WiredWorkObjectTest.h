// A work object wired by hand, without Init: the channel's name, the fake
// configuration and a push connection of the test's kind lent through the
// probe, the plug-in's host calls going to the recording host, emptied
// first. Everything lent is taken back before the object dies, so its
// destructor releases nothing of the test's.
#ifndef ORVO_TESTS_SUPPORT_WIRED_WORK_OBJECT_TEST_H
#define ORVO_TESTS_SUPPORT_WIRED_WORK_OBJECT_TEST_H

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/AccessOrvoImpl.h"
#include "support/HostCalls.h"
#include "tests/support/FakeConfig.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/RecordingHost.h"

namespace orvo_test {

template <class TPush>
class CWiredWorkObjectTest : public ::testing::Test {
protected:
    explicit CWiredWorkObjectTest(std::string strName) : m_strName(std::move(strName)) {}

    void SetUp() override {
        RecordingHost& host = RecordingHost::Instance();
        InstallRecordingLog();
        g_pfnTrace.store(host.Callbacks()->pfnTrace);
        g_pfnDeliver.store(host.Callbacks()->pfnDeliver);
        CAccessOrvoImplProbe::SetTransName(m_obj, m_strName);
        CAccessOrvoImplProbe::SetConfig(m_obj, &m_config);
        CAccessOrvoImplProbe::SetPushConnection(m_obj, &m_push);
    }
    void TearDown() override { CAccessOrvoImplProbe::Detach(m_obj); }

    // The lines logged so far, as (level, UTF-8 text).
    std::vector<std::pair<int, std::string>> Lines() const { return LoggedLines(); }
    std::size_t Count(const std::string& fragment, int level = 0) const {
        return RecordingHost::Instance().CountLogs(fragment, level);
    }

    const std::string m_strName;
    CAccessOrvoImpl m_obj;
    CFakeConfig m_config;
    TPush m_push;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_WIRED_WORK_OBJECT_TEST_H
