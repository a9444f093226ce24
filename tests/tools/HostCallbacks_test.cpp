// The host's callback table and host object as the plug-in calls them.
#include "tools/host/HostCallbacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/Console.h"
#include "tools/host/HostObject.h"

namespace {

using namespace orvo_host;

// Collects printed lines under a lock, since a test here also prints from a second thread.
class HostCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        CConsole::Instance().SetWriter([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    void TearDown() override {
        CConsole::Instance().SetWriter(nullptr);
        // The installed sink outlives a test, while the sink object is a local of the test body.
        // Clearing it here covers a test that ended early.
        SetDeliverySink(nullptr);
    }
    // Returns a copy, so a test can look through the lines without holding the lock.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST_F(HostCallbacksTest, LogLinesAreFormattedConvertedFromGbkAndShowTheirLevel) {
    const tagHostCallbacks* cb = HostCallbackTable();
    // "主推:连接[%s]成功" and its argument in GBK, as the plug-in passes them.
    cb->pfnLog(2, "\xd6\xf7\xcd\xc6:\xc1\xac\xbd\xd3[%s]\xb3\xc9\xb9\xa6", "127.0.0.1:9100");
    // The argument is GBK too and must arrive converted, so converting the format string alone
    // would not be enough. The line feed at the end adds no empty line.
    cb->pfnLog(8, "code %d, text %s\n", -3, "\xb4\xed");
    // Two thousand bytes must arrive whole, which a short fixed formatting buffer would cut.
    cb->pfnLog(1, "%s", std::string(2000, 'x').c_str());
    // Level 5 has no name of its own, unlike 1, 2 and 8 above, so the number is shown.
    cb->pfnLog(5, "plain");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[log progress] 主推:连接[127.0.0.1:9100]成功");
    EXPECT_EQ(lines[1], "[log error] code -3, text 错");
    EXPECT_EQ(lines[2], "[log detail] " + std::string(2000, 'x'));
    EXPECT_EQ(lines[3], "[log level 5] plain");
}

TEST_F(HostCallbacksTest, TraceLinesShowAsTheyCameWithPasswordsMasked) {
    const tagHostCallbacks* cb = HostCallbackTable();
    std::string t = R"(Func:101,SendMsg:{"op_password":"abc"})";
    cb->pfnTrace(t.c_str(), static_cast<int>(t.size()));
    // A length of zero prints nothing, and neither does a null pointer with a length, so only the
    // first trace gives a line.
    cb->pfnTrace("ignored", 0);
    cb->pfnTrace(nullptr, 5);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"([trace] Func:101,SendMsg:{"op_password":"******"})");
}

class RecordingSink : public IDeliverySink {
public:
    // Copies by length, because the bytes are valid only during the call and need not end with a
    // NUL.
    void OnDelivered(const void* p, int n) override { got.emplace_back(static_cast<const char*>(p), n); }
    std::vector<std::string> got;
};

TEST_F(HostCallbacksTest, DeliveriesGoToTheSinkInstalledAtTheTime) {
    const tagHostCallbacks* cb = HostCallbackTable();
    cb->pfnDeliver("early", 5);
    RecordingSink sink;
    // The table is fetched once, before any sink exists. The sink must therefore be looked up at
    // each delivery and not when the table is handed out.
    SetDeliverySink(&sink);
    cb->pfnDeliver("abc", 3);
    SetDeliverySink(nullptr);
    cb->pfnDeliver("late", 4);
    EXPECT_EQ(sink.got, std::vector<std::string>{"abc"});
    auto lines = Lines();
    // One line each for early and late; the message that reached the sink prints none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[host] a message of 5 bytes arrived while no one listens; dropped");
}

TEST_F(HostCallbacksTest, TheHostObjectHandsOutATableWhoseSeventhEntrySetsOnline) {
    CExampleHost host;
    // Goes through the interface type, which is all the plug-in sees of the host.
    CHostInterface* pHost = &host;
    tagHostFunctions* pTable = pHost->GetFunctionTable();
    ASSERT_NE(pTable, nullptr);
    EXPECT_EQ(host.FunctionTableRequests(), 1);
    ASSERT_NE(pTable->pfnSetSubsystemOnline, nullptr);
    // Entries the host does not provide are null rather than left uninitialised.
    for (auto* pfn : pTable->pfnReserved) EXPECT_EQ(pfn, nullptr);

    // Nothing has set the subsystem online yet, so the short wait has to run out and give false.
    EXPECT_FALSE(host.WaitForOnline(0, std::chrono::milliseconds(10)));
    // Called from another thread, as the push connection's reconnect thread does.
    int rc = -1;
    std::thread t([&] { rc = pTable->pfnSetSubsystemOnline(1); });
    EXPECT_TRUE(host.WaitForOnline(0, std::chrono::seconds(5)));
    // rc is a plain int written by the other thread, so it may be read only after the join.
    t.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(host.OnlineCount(), 1);
    auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[host] the plug-in sets the subsystem online (1)");
}

}  // namespace
