// The start-up stage through Init, against the back-office simulator over
// loopback: what the back office was asked, what the channel section holds
// afterwards, and the published tables read back by byte offset.
#if __has_include("tools/simulator/BackOfficeSimulator.h")

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/AccessOrvoImpl.h"
#include "startup/TableTestCases.h"
#include "tests/support/ExeDirFileLock.h"
#include "tests/support/Gbk.h"
#include "tests/support/SimulatedChannel.h"

namespace {

using orvo_sim::CBackOfficeSimulator;
using orvo_sim::tagSimAnswer;
using orvo_test::RecordingHost;

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

class StartupInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvo_test::InstallRecordingLog();
        ASSERT_TRUE(m_channel.StartSimulator());
        m_cmd = m_channel.Cmd()
                    .OpBranchNo("8888")
                    .OperatorNo("op1")
                    .OpPassword("pw1")
                    .OpStation("st01")
                    .InitDate(20270101)
                    .ProductType(1)
                    .LoadModel(0);
    }
    void TearDown() override {
        m_impl.Stop();
        m_impl.Uninit();
        m_channel.StopSimulator();
    }

    void Answer(const std::string& service, const std::string& function, const std::string& body) {
        tagSimAnswer a;
        a.strBody = body;
        Sim().SetAnswer(service, function, a);
    }
    int Init() { return m_impl.Init("chan1", &m_cmd, RecordingHost::Instance().Callbacks()); }
    std::string Entry(const char* key) {
        const char* v = m_impl.GetConfig()->GetString("chan1", key, "<absent>");
        return v != nullptr ? v : "<null>";
    }
    const char* Table(const char* key) {
        return reinterpret_cast<const char*>(m_impl.GetConfig()->GetPtrValue("chan1", key));
    }
    std::vector<std::string> RequestedServices() {
        std::vector<std::string> services;
        for (const auto& r : Sim().Requests()) services.push_back(r.strService + " " + r.strFunction);
        return services;
    }

    CBackOfficeSimulator& Sim() { return m_channel.Sim(); }

    // The simulator only: Init here is the work object's own.
    orvo_test::CSimulatedChannel m_channel{"chan1"};
    tagAccessCmd m_cmd;
    CAccessOrvoImpl m_impl;
};

const char kOffer[] =
    "[{\"en_exchange_type\":\"2,H\",\"en_seat_no\":\"077001,077003\",\"en_branch_no\":\"8001,8003\","
    "\"transplat_type\":\"0\",\"clear_date\":20270101,\"en_business_num\":\"7\",\"business_num\":5,"
    "\"trans_config\":\"trade_dll=orvo_trade.so;multicenter=1;send_max_speech=0\","
    "\"other_config\":\"channel_desc=深圳\",\"other_config1\":\"\"}]";

TEST_F(StartupInitTest, OfferParametersAndBothTablesThroughInit) {
    Answer("qvbroker.dqs", "315013", kOffer);
    Answer("qvbroker.pbs", "220132",
           "[{\"branch_no\":8001,\"contract_prefix\":\"A1\",\"rpt_branch_id\":\"R8001\"},"
           "{\"branch_no\":8002,\"contract_prefix\":\"A2\",\"rpt_branch_id\":\"R8002\"},"
           "{\"branch_no\":8003,\"contract_prefix\":\"A3\"}]");
    Answer("qvbroker.sps", "220132",
           "[{\"seat_no\":\"077001\",\"seat_prop\":\"1\",\"branch_no\":8001,\"trustee_seat_no\":\"T1\"},"
           "{\"seat_no\":\"077002\",\"seat_prop\":\"2\",\"branch_no\":8002,\"trustee_seat_no\":\"T2\"},"
           "{\"seat_no\":\"077003\",\"seat_prop\":\"3\",\"branch_no\":8003,\"trustee_seat_no\":\"T3\"}]");
    ASSERT_EQ(Init(), 0);

    EXPECT_THAT(RequestedServices(),
                ::testing::ElementsAre("qvbroker.dqs 315013", "qvbroker.pbs 220132", "qvbroker.sps 220132"));
    const auto requests = Sim().Requests();
    EXPECT_EQ(requests[0].strBody,
              "{\"op_branch_no\":\"8888\",\"operator_no\":\"op1\",\"op_password\":\"pw1\",\"op_station\":\"st01\","
              "\"op_entrust_way\":\"4\",\"trans_name\":\"chan1\",\"system_id\":0}");
    EXPECT_EQ(requests[1].strBody,
              "{\"op_branch_no\":\"8888\",\"operator_no\":\"op1\",\"op_password\":\"pw1\",\"op_station\":\"st01\","
              "\"op_entrust_way\":\"4\",\"exchange_type\":\"2\",\"operator_no\":\"op1\",\"branch_no\":0}");
    EXPECT_EQ(requests[2].strBody,
              "{\"op_branch_no\":\"8888\",\"operator_no\":\"op1\",\"op_password\":\"pw1\",\"op_station\":\"st01\","
              "\"op_entrust_way\":\"4\",\"function_str\":\"220132\",\"en_exchange_type\":\"2,H\","
              "\"action_in\":\"3\",\"seat_no\":\"\",\"menu_id\":101206,\"op_password\":\"pw1\"}");

    // The offer parameters and the pairs of their texts.
    EXPECT_EQ(Entry("en_seat_no"), "077001,077003");
    EXPECT_EQ(Entry("clear_date"), "20270101");
    EXPECT_EQ(Entry("trade_dll"), "orvo_trade.so");
    EXPECT_EQ(Entry("channel_desc"), orvo_test::Utf8ToGbk("深圳"));
    EXPECT_EQ(Entry("en_business_num"), "7");
    EXPECT_EQ(Entry("business_num"), "5");

    // Branches: 8002 is outside the multi-centre list.
    EXPECT_EQ(Entry("branch_count"), "3");
    const char* branches = Table("branch_info");
    ASSERT_NE(branches, nullptr);
    EXPECT_EQ(Bytes(branches, 24), orvo_test::Int32Bytes(8001) + std::string(5, '\0') + "A1" + std::string(5, '\0') +
                                       "R8001" + std::string(3, '\0'));
    EXPECT_EQ(Bytes(branches + 24, 24), std::string(24, '\0'));
    EXPECT_EQ(Bytes(branches + 48, 24),
              orvo_test::Int32Bytes(8003) + std::string(5, '\0') + "A3" + std::string(13, '\0'));

    // Seats: 077002 is outside the seat list.
    EXPECT_EQ(Entry("seats_count"), "3");
    const char* points = Table("seats_point");
    const char* noInts = Table("seatno_int");
    ASSERT_NE(points, nullptr);
    ASSERT_NE(noInts, nullptr);
    EXPECT_EQ(Bytes(points, 27), std::string("077001\0\0"
                                             "1",
                                             9) +
                                     std::string(9, '\0') +
                                     std::string("077003\0\0"
                                                 "3",
                                                 9));
    EXPECT_EQ(Bytes(noInts, 20), orvo_test::Int32Bytes(8001) + std::string("077001\0T1\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(Bytes(noInts + 20, 20), std::string(20, '\0'));
    EXPECT_EQ(Bytes(noInts + 40, 20), orvo_test::Int32Bytes(8003) + std::string("077003\0T3\0\0\0\0\0\0\0", 16));

    EXPECT_FALSE(RecordingHost::Instance().HasLog("报盘启用"));
    EXPECT_EQ(RecordingHost::Instance().CountLogs("营业部[8002]不在允许列表中", LOG_LEVEL_DETAIL), 1u);
}

// A host keeps the texts it read through GetConfig after the first Init; two
// more Inits with another operator, date and offer, and longer tables,
// rewrite each of those entries, some twice an Init.
TEST_F(StartupInitTest, TextsTheHostKeptOutliveTwoReInits) {
    struct Kept {
        const char* szKey;
        const char* szText;
        std::string copy;
    };
    const char* const keys[] = {"operator_no",  "op_station",   "init_date",  "en_business_num",
                                "business_num", "branch_count", "seats_count"};
    std::vector<Kept> kept;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string n = std::to_string(round);
        m_cmd = m_channel.Cmd()
                    .OpBranchNo("8888")
                    .OperatorNo("op" + n)
                    .OpPassword("pw1")
                    .OpStation("st" + n)
                    .InitDate(20270101 + round)
                    .ProductType(1)
                    .LoadModel(0);
        std::string offer = kOffer;
        for (const std::string& field : {std::string("\"en_business_num\":\"7"), std::string("\"business_num\":5")}) {
            offer.insert(offer.find(field) + field.size(), n);
        }
        Answer("qvbroker.dqs", "315013", offer);
        std::string branches, seats;
        for (int i = 0; i <= round; ++i) {
            branches += std::string(i == 0 ? "[" : ",") + "{\"branch_no\":800" + std::to_string(i + 1) +
                        ",\"contract_prefix\":\"A\",\"rpt_branch_id\":\"R\"}";
            seats += std::string(i == 0 ? "[" : ",") + "{\"seat_no\":\"07700" + std::to_string(i + 1) +
                     "\",\"seat_prop\":\"1\",\"branch_no\":8001,\"trustee_seat_no\":\"T\"}";
        }
        Answer("qvbroker.pbs", "220132", branches + "]");
        Answer("qvbroker.sps", "220132", seats + "]");
        ASSERT_EQ(Init(), 0);

        EXPECT_EQ(Entry("operator_no"), "op" + n);
        EXPECT_EQ(Entry("en_business_num"), "7" + n);
        EXPECT_EQ(Entry("business_num"), "5" + n);
        EXPECT_EQ(Entry("branch_count"), std::to_string(round + 1));
        EXPECT_EQ(Entry("seats_count"), std::to_string(round + 1));
        if (round == 0) {
            for (const char* szKey : keys) {
                const char* szText = m_impl.GetConfig()->GetString("chan1", szKey, nullptr);
                ASSERT_NE(szText, nullptr) << szKey;
                kept.push_back(Kept{szKey, szText, szText});
            }
        }
    }
    for (const Kept& k : kept) {
        EXPECT_EQ(std::string(k.szText), k.copy) << k.szKey;
    }
    EXPECT_EQ(kept[0].copy, "op0");
    EXPECT_EQ(kept[5].copy, "1");
}

TEST_F(StartupInitTest, NewReportModeWithAnOldPluginFailsInitWithoutTables) {
    Answer("qvbroker.dqs", "315013",
           "[{\"en_exchange_type\":\"2\",\"trans_config\":\"trade_dll=orvo_trade.so;szhb_mod=1\","
           "\"other_config\":\"\",\"other_config1\":\"\"}]");
    EXPECT_EQ(Init(), -1);
    EXPECT_THAT(RequestedServices(), ::testing::ElementsAre("qvbroker.dqs 315013"));
    auto& host = RecordingHost::Instance();
    EXPECT_EQ(host.CountLogs("报盘启用深圳新回报接口模式!", LOG_LEVEL_PROGRESS), 1u);
    EXPECT_EQ(host.CountLogs("但是配置的程序项[orvo_trade.so]为老版本程序项", LOG_LEVEL_ERROR), 1u);
    EXPECT_EQ(host.CountLogs("工作对象初始化，连接对象获取报盘参数错误, 返回: -12！", LOG_LEVEL_ERROR), 1u);
    EXPECT_EQ(Table("branch_info"), nullptr);
}

TEST_F(StartupInitTest, NewReportModeWithANewPlugin) {
    Answer("qvbroker.dqs", "315013",
           "[{\"en_exchange_type\":\"H\",\"trans_config\":\"trade_dll=orvo_binary_new.so;szhb_mod=1\","
           "\"other_config\":\"\",\"other_config1\":\"\",\"transplat_type\":\"F\"}]");
    EXPECT_EQ(Init(), 0);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("报盘启用深圳新回报接口模式!", LOG_LEVEL_PROGRESS), 1u);
}

TEST_F(StartupInitTest, PlatformFNeedsNoTables) {
    Answer("qvbroker.dqs", "315013",
           "[{\"transplat_type\":\"f\",\"trans_config\":\"\",\"other_config\":\"\",\"other_config1\":\"\"}]");
    EXPECT_EQ(Init(), 0);
    EXPECT_THAT(RequestedServices(), ::testing::ElementsAre("qvbroker.dqs 315013"));
    EXPECT_EQ(Table("branch_info"), nullptr);
    EXPECT_EQ(Table("seats_point"), nullptr);
}

TEST_F(StartupInitTest, ProductFourNamesItsFunctions) {
    m_cmd.iProductType = 4;
    Answer("qvbroker.dqs", "dqs.getItcuntbptransparam", kOffer);
    Answer("qvbroker.pbs", "pbs.getBranchprefixInner", "[{\"branch_no\":8001,\"rpt_branch_id\":\"R\"}]");
    Answer("qvbroker.sps", "sps.getSeatsInner",
           "[{\"seat_no\":\"077001\",\"seat_prop\":\"1\",\"branch_no\":1,"
           "\"trustee_seat_no\":\"T\"}]");
    EXPECT_EQ(Init(), 0);
    EXPECT_THAT(RequestedServices(),
                ::testing::ElementsAre("qvbroker.dqs dqs.getItcuntbptransparam",
                                       "qvbroker.pbs pbs.getBranchprefixInner", "qvbroker.sps sps.getSeatsInner"));
}

TEST_F(StartupInitTest, SilentBackOfficeTimesOutTheOfferRequest) {
    tagSimAnswer silent;
    silent.bSilent = true;
    Sim().SetAnswer("qvbroker.dqs", "315013", silent);
    EXPECT_EQ(Init(), -1);
    auto& host = RecordingHost::Instance();
    EXPECT_EQ(host.CountLogs("获取报盘参数，接受功能[315013]响应失败！", LOG_LEVEL_ERROR), 1u);
    EXPECT_EQ(host.CountLogs("工作对象初始化，连接对象获取报盘参数错误, 返回: -5！", LOG_LEVEL_ERROR), 1u);
}

TEST_F(StartupInitTest, FileTakesThePlaceOfTheOfferRequest) {
    m_cmd.iLoadModel = 1;
    orvo_test::ExeDirFileLock lock;
    ASSERT_TRUE(orvo_test::PlaceTransParamFile(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROWDATA>\n"
        "<ROW><TRANS_NAME>other</TRANS_NAME><CLEAR_DATE>1</CLEAR_DATE></ROW>\n"
        "<ROW><TRANS_NAME>chan1</TRANS_NAME><CLEAR_DATE>20270101</CLEAR_DATE><EN_SEAT_NO>077001</EN_SEAT_NO>"
        "<EN_EXCHANGE_TYPE>2</EN_EXCHANGE_TYPE><TRANS_CONFIG>trade_dll=file.so</TRANS_CONFIG>"
        "<OTHER_CONFIG>from=file</OTHER_CONFIG><OTHER_CONFIG1/></ROW>\n</ROWDATA>\n"));
    Answer("qvbroker.pbs", "220132", "[{\"branch_no\":8001,\"rpt_branch_id\":\"R\"}]");
    Answer("qvbroker.sps", "220132",
           "[{\"seat_no\":\"077001\",\"seat_prop\":\"1\",\"branch_no\":8001,\"trustee_seat_no\":\"T\"}]");
    const int rc = Init();
    std::remove((orvo_test::ExecutableDir() + "/StartOfferBat/TransParam.xml").c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(RequestedServices(), ::testing::ElementsAre("qvbroker.pbs 220132", "qvbroker.sps 220132"));
    EXPECT_EQ(Entry("trade_dll"), "file.so");
    EXPECT_EQ(Entry("from"), "file");
    // Every value of the file is text, so no integer entry comes from it.
    EXPECT_EQ(Entry("clear_date"), "<absent>");
    EXPECT_EQ(Entry("seats_count"), "1");
}

}  // namespace

#endif
