// The shared hand-wired work object, for the start-up stage: a push
// connection that answers from a script and the SDK's messages, counted.
#ifndef ORVO_TESTS_SUPPORT_STARTUP_FIXTURE_H
#define ORVO_TESTS_SUPPORT_STARTUP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CountedMessages.h"
#include "tests/support/ExeDirFileLock.h"
#include "tests/support/WiredWorkObjectTest.h"

namespace orvo_test {

class StartupFixture : public CWiredWorkObjectTest<ScriptedConnection> {
protected:
    static constexpr const char* kSection = "ch";

    StartupFixture() : CWiredWorkObjectTest(kSection) {}

    void SetUp() override {
        CWiredWorkObjectTest::SetUp();
        CountedMessages::Instance().Install();
    }
    void TearDown() override {
        CWiredWorkObjectTest::TearDown();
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
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_STARTUP_FIXTURE_H
