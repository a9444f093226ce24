// A whole channel life run by the host against an in-process simulator whose
// answers a test changes: every step the host reports must say what really
// happened, failures included.
#include "tools/host/LifeRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/host/Console.h"
#include "tools/host/PluginLibrary.h"
#include "tools/simulator/BackOfficeSimulator.h"

namespace {

using namespace orvo_host;

class HostLifeRunner : public ::testing::Test {
protected:
    void SetUp() override {
        CConsole::Instance().SetWriter([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(m_plugin.Open(ORVO_PLUGIN_PATH, &error)) << error;
        ASSERT_TRUE(m_sim.LoadDefaultData(&error)) << error;
        ASSERT_TRUE(m_sim.Start(0, &error)) << error;
        m_life.channel.szTransName = "HOSTTEST";
        m_life.channel.szServers = "127.0.0.1:" + std::to_string(m_sim.Port());
        m_life.channel.szOpBranchNo = "8001";
        m_life.channel.szOperatorNo = "10001";
        m_life.channel.szOpPassword = "Pw-life-test";
        m_life.channel.szOpStation = "st";
        m_life.channel.iProductType = 1;
        m_life.channel.iLoadModel = 0;
        m_life.channel.iInitDate = 20270101;
        m_life.messageWait = std::chrono::milliseconds(2000);
    }
    void TearDown() override {
        m_sim.Stop();
        CConsole::Instance().SetWriter(nullptr);
    }

    // Step name -> (done, detail), in the order the steps ran.
    std::vector<tagStepResult> Run() {
        CStepReport report;
        CLifeRunner runner(m_plugin, m_life);
        runner.Run(&report);
        return report.Steps();
    }
    static const tagStepResult* Find(const std::vector<tagStepResult>& steps, const std::string& name) {
        for (const auto& s : steps) {
            if (s.szStep == name) return &s;
        }
        return nullptr;
    }
    static std::vector<std::string> Names(const std::vector<tagStepResult>& steps) {
        std::vector<std::string> names;
        for (const auto& s : steps) names.push_back(s.szStep);
        return names;
    }
    bool Printed(const std::string& fragment) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& l : m_lines) {
            if (l.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    CPluginLibrary m_plugin;
    orvo_sim::CBackOfficeSimulator m_sim;
    tagLifeSettings m_life;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST_F(HostLifeRunner, AWholeLifeWithoutAControlPortFailsOnlyTheOnlineCheck) {
    auto steps = Run();
    EXPECT_EQ(Names(steps),
              (std::vector<std::string>{"version and build time", "reach the back office", "create the manager", "init",
                                        "offer parameters", "published tables", "start", "sign-in", "record numbers",
                                        "online check", "sign-out", "stop", "uninit", "free"}));
    for (const auto& s : steps) {
        if (s.szStep == "online check") {
            EXPECT_FALSE(s.bDone);
            EXPECT_EQ(s.szDetail, "no simulator control port given (--control)");
        } else {
            EXPECT_TRUE(s.bDone) << s.szStep << ": " << s.szDetail;
        }
    }
    EXPECT_EQ(Find(steps, "published tables")->szDetail, "branch_count 36, seats_count 48");
    EXPECT_EQ(Find(steps, "record numbers")->szDetail.find("send handle "), 0u);
    // The tables were shown row by row from the published addresses.
    EXPECT_TRUE(Printed("branch_info[35] branch_no 8036, exchange_type '', contract_prefix 'S8036'"));
    EXPECT_TRUE(Printed("seatno_int[0]  branch_no 8001, seat_no '077001', trustee_seat_no '077901'"));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_lines) EXPECT_EQ(l.find("Pw-life-test"), std::string::npos) << l;
}

TEST_F(HostLifeRunner, ARecordNumberAnswerThatFailsIsReportedAsFailed) {
    orvo_sim::tagSimAnswer bad;
    bad.iReturnCode = 1;
    bad.iErrorNo = 7;
    bad.strErrorInfo = "拒绝";
    bad.strBody = "[]";
    m_sim.SetAnswer("qvbroker.dqs", "315014", bad);
    auto steps = Run();
    const tagStepResult* s = Find(steps, "record numbers");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->bDone);
    EXPECT_EQ(s->szDetail, "OnRecordProcessedNoAns gave -1");
}

TEST_F(HostLifeRunner, ARecordNumberReportWithoutAnswerIsReportedAsFailed) {
    orvo_sim::tagSimAnswer silent;
    silent.bSilent = true;
    m_sim.SetAnswer("qvbroker.dqs", "315014", silent);
    m_life.messageWait = std::chrono::milliseconds(300);
    auto steps = Run();
    const tagStepResult* s = Find(steps, "record numbers");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->bDone);
    EXPECT_NE(s->szDetail.find("but no answer arrived"), std::string::npos) << s->szDetail;
    EXPECT_TRUE(Find(steps, "sign-out")->bDone);
}

TEST_F(HostLifeRunner, AFailedInitSkipsTheRunningStepsButTearsDown) {
    orvo_sim::tagSimAnswer bad;
    bad.iReturnCode = 1;
    bad.iErrorNo = 2;
    bad.strErrorInfo = "no branches today";
    bad.bHasBody = false;
    m_sim.SetAnswer("qvbroker.pbs", "220132", bad);
    auto steps = Run();
    EXPECT_EQ(Names(steps), (std::vector<std::string>{"version and build time", "reach the back office",
                                                      "create the manager", "init", "stop", "uninit", "free"}));
    EXPECT_FALSE(Find(steps, "init")->bDone);
    EXPECT_EQ(Find(steps, "init")->szDetail, "Init gave -1 (see the error lines above)");
    EXPECT_TRUE(Find(steps, "free")->bDone);
}

TEST_F(HostLifeRunner, APlatformTypeOfFNeedsNoTables) {
    orvo_sim::tagSimAnswer f;
    f.strBody = R"([{"en_exchange_type":"2","transplat_type":"F","trans_config":"trade_dll=x.so;","other_config":"",)"
                R"("other_config1":""}])";
    m_sim.SetAnswer("qvbroker.dqs", "315013", f);
    auto steps = Run();
    const tagStepResult* s = Find(steps, "published tables");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->bDone) << s->szDetail;
    EXPECT_EQ(s->szDetail, "branch_info not needed, seat tables not needed for transplat_type 'F'");
}

TEST_F(HostLifeRunner, NoBackOfficeStopsBeforeAManagerIsMade) {
    m_sim.Stop();
    auto steps = Run();
    EXPECT_EQ(Names(steps), (std::vector<std::string>{"version and build time", "reach the back office"}));
    EXPECT_FALSE(steps.back().bDone);
    EXPECT_NE(steps.back().szDetail.find("is the simulator running?"), std::string::npos);
}

}  // namespace
