// A work object wired to a recording configuration and a scripted push
// connection, with the plug-in's log going to the recording host.
#ifndef ORVO_TESTS_STARTUP_STARTUP_FIXTURE_H
#define ORVO_TESTS_STARTUP_STARTUP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "startup/StartupSdkDoubles.h"
#include "startup/StartupTestSupport.h"

namespace orvo_test {

class StartupFixture : public ::testing::Test {
protected:
    static constexpr const char* kSection = "ch";

    void SetUp() override {
        InstallRecordingLog();
        CountedMessages::Instance().Install();
        CAccessOrvoImplProbe::SetTransName(m_obj, kSection);
        CAccessOrvoImplProbe::SetConfig(m_obj, &m_config);
        CAccessOrvoImplProbe::SetPushConnection(m_obj, &m_conn);
    }
    void TearDown() override {
        CAccessOrvoImplProbe::Detach(m_obj);
        EXPECT_EQ(CountedMessages::Instance().Live(), 0) << "a request kept its message";
        CountedMessages::Instance().Uninstall();
    }

    void Put(const std::string& key, const std::string& value) { m_config.Put(kSection, key, value); }
    void PutInt(const std::string& key, int value) { m_config.PutInt(kSection, key, value); }
    std::string Text(const std::string& key) const { return m_config.Text(kSection, key); }

    // The rows of a published table, read through its published address by
    // byte offset as the host reads them; as many as its published count.
    std::vector<std::string> TableRows(const char* szAddressKey, const char* szCountKey, int iWidth) {
        std::vector<std::string> rows;
        const char* p = reinterpret_cast<const char*>(m_config.GetPtrValue(kSection, szAddressKey));
        const int n = std::atoi(Text(szCountKey).c_str());
        if (p == nullptr) return rows;
        for (int i = 0; i < n; ++i) rows.emplace_back(p + iWidth * i, iWidth);
        return rows;
    }

    // The lines logged so far, as (level, UTF-8 text).
    std::vector<std::pair<int, std::string>> Lines() const { return LoggedLines(); }
    size_t Count(const std::string& fragment, int level = 0) const {
        return RecordingHost::Instance().CountLogs(fragment, level);
    }

    CAccessOrvoImpl m_obj;
    CFakeConfig m_config;
    ScriptedConnection m_conn;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_STARTUP_STARTUP_FIXTURE_H
