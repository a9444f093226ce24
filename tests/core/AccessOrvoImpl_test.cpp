// Construction, Init, the connection parameters, Uninit's release and the
// destructor of the work object, over SDK doubles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>

#include "config/AccessOrvoConfigImpl.h"
#include "core/OrvoCallback.h"
#include "support/FailingAllocation.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/WorkObjectFixture.h"

namespace orvo_test {
namespace {

using ::testing::_;
using ::testing::ElementsAreArray;
using ::testing::Return;
using ::testing::UnorderedElementsAreArray;
using Probe = CAccessOrvoImplProbe;

enum class Fault {
    kNullCallbacks,
    kConfigAlloc,
    kConnection0,
    kConnection1,
    kSink0,
    kSink1,
    kRecordNoMsg,
    kLoginMsg,
    kNullTransName,
    kNullCmd,
    kPushConnect,
    kNone,
};

struct InitCase {
    const char* name;
    Fault fault;
    int rc;
    Lines lines;
};

std::ostream& operator<<(std::ostream& os, const InitCase& c) { return os << c.name; }

const Lines kSetParamsFailed = {{8, "设置连接参数信息失败, szTransName或pCmd为空!!!"},
                                {8, "工作对象初始化，设置报盘参数失败!!!"}};

const InitCase kInitCases[] = {
    {"NullCallbacks", Fault::kNullCallbacks, -1, {}},
    {"ConfigAlloc", Fault::kConfigAlloc, -1, {{8, "创建新配置失败!"}}},
    {"Connection0", Fault::kConnection0, -2, {{8, "创建新连接失败! i[0]"}}},
    {"Connection1", Fault::kConnection1, -2, {{8, "创建新连接失败! i[1]"}}},
    {"Sink0", Fault::kSink0, -3, {{8, "创建新的回调失败! i[0]"}}},
    {"Sink1", Fault::kSink1, -3, {{8, "创建新的回调失败! i[1]"}}},
    {"RecordNoMsg", Fault::kRecordNoMsg, -1, {{8, "工作对象初始化，创建记录已处理记录号的ESB对象失败！"}}},
    {"LoginMsg", Fault::kLoginMsg, -1, {{8, "工作对象初始化，创建登录相关的ESB对象失败！"}}},
    {"NullTransName", Fault::kNullTransName, -1, kSetParamsFailed},
    {"NullCmd", Fault::kNullCmd, -1, kSetParamsFailed},
    {"PushConnect",
     Fault::kPushConnect,
     -1,
     {{2, "主推:开始连接 127.0.0.1:9000."},
      {2, "主推:Orvo[127.0.0.1:9000]连接失败, 错误号: -7, 错误信息:boom"},
      {8, "工作对象初始化，连接对象连接失败!!!"}}},
    {"Success",
     Fault::kNone,
     0,
     {{2, "主推:开始连接 127.0.0.1:9000."},
      {2, "主推:连接[127.0.0.1:9000]成功"},
      {2, "轮询:开始连接 127.0.0.1:9000."},
      {2, "轮询:连接[127.0.0.1:9000]成功"},
      {1, "工作对象初始化，主推连接对象连接成功!!!"}}},
};

class InitFailureTest : public WorkObjectTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(InitFailureTest, ResultLinesAndWhatTheNextInitFinds) {
    const InitCase& c = GetParam();
    const char* szName = "chan1";
    const tagAccessCmd* pCmd = &cmd;
    const tagHostCallbacks* pCallbacks = host().Callbacks();
    switch (c.fault) {
        case Fault::kNullCallbacks:
            pCallbacks = nullptr;
            break;
        case Fault::kConfigAlloc:
            FailNothrowNew(sizeof(CAccessOrvoConfigImpl));
            break;
        case Fault::kConnection0:
            sdk.failConnectionCall = 0;
            break;
        case Fault::kConnection1:
            sdk.failConnectionCall = 1;
            break;
        case Fault::kSink0:
            FailNothrowNew(sizeof(COrvoCallback));
            break;
        case Fault::kSink1:
            FailNothrowNew(sizeof(COrvoCallback), 2);
            break;
        case Fault::kRecordNoMsg:
            sdk.failMessageCall = 0;
            break;
        case Fault::kLoginMsg:
            sdk.failMessageCall = 1;
            break;
        case Fault::kNullTransName:
            szName = nullptr;
            break;
        case Fault::kNullCmd:
            pCmd = nullptr;
            break;
        case Fault::kPushConnect:
            EXPECT_CALL(push(), Connect(5000)).WillOnce(Return(-7)).RetiresOnSaturation();
            break;
        case Fault::kNone:
            break;
    }

    EXPECT_EQ(impl->Init(szName, pCmd, pCallbacks), c.rc);
    DisarmNothrowFailures();
    EXPECT_THAT(LoggedLines(), ElementsAreArray(c.lines));
    if (c.fault == Fault::kNullCallbacks) {
        EXPECT_EQ(sdk.configCalls, 0);
        EXPECT_EQ(sdk.connectionCalls, 0);
        EXPECT_EQ(impl->GetConfig(), nullptr);
    }
    if (c.fault == Fault::kPushConnect) {
        // The poll connection is neither attached nor connected.
        EXPECT_EQ(poll().callback.load(), nullptr);
    }

    // A later Init creates only what is missing and goes on from there.
    host().Clear();
    EXPECT_EQ(impl->Init("chan1", &cmd, host().Callbacks()), 0);
    EXPECT_TRUE(host().HasLog("工作对象初始化，主推连接对象连接成功!!!", 1));
    EXPECT_EQ(sdk.configCalls, 1);
    EXPECT_EQ(sdk.connectionsMade, 2);
    EXPECT_EQ(sdk.messagesMade, 2);
    EXPECT_EQ(sdk.config.refs, 1);
    EXPECT_EQ(push().refs, 1);
    EXPECT_EQ(poll().refs, 1);
    EXPECT_EQ(sdk.message[0].refs, 1);
    EXPECT_EQ(sdk.message[1].refs, 1);
    EXPECT_EQ(sdk.lastConfigGiven, &sdk.config);
    EXPECT_EQ(Probe::PairCount(*impl), 2u);
    EXPECT_EQ(Probe::RecordNoMsg(*impl), &sdk.message[0]);
    EXPECT_EQ(Probe::LoginMsg(*impl), &sdk.message[1]);
    ASSERT_NE(Probe::Callback(*impl, 0), nullptr);
    ASSERT_NE(Probe::Callback(*impl, 1), nullptr);
    EXPECT_EQ(Probe::Callback(*impl, 0)->GetIndex(), 0);
    EXPECT_EQ(Probe::Callback(*impl, 1)->GetIndex(), 1);
    EXPECT_EQ(push().callback.load(), Probe::Callback(*impl, 0));
    EXPECT_EQ(poll().callback.load(), Probe::Callback(*impl, 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, InitFailureTest, ::testing::ValuesIn(kInitCases),
                         [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

TEST_F(WorkObjectTest, FailedStartUpStageFailsInitAfterTheConnectLine) {
    // Load model 0 asks the back office, and the double's Send refuses.
    cmd.iLoadModel = 0;
    EXPECT_EQ(InitDefault(), -1);
    const Lines lines = LoggedLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), Lines::value_type(8, "工作对象初始化，连接对象获取报盘参数错误!!!"));
    EXPECT_EQ(host().CountLogs("工作对象初始化，主推连接对象连接成功!!!", 1), 1u);
    EXPECT_EQ(host().CountLogs("工作对象初始化，连接对象连接失败"), 0u);
}

// Init writes the host's record into the configuration, then the fixed
// settings, and both before the first Connect; the start-up stage's own
// writes come after and are its tests' business.
TEST_F(WorkObjectTest, InitWritesTheHostRecordThenTheFixedSettingsBeforeConnecting) {
    long nWritesAtConnect = -1;
    auto firstConnect = [&](int) {
        if (nWritesAtConnect < 0) nWritesAtConnect = static_cast<long>(sdk.config.Writes().size());
        return 0;
    };
    ON_CALL(push(), Connect(_)).WillByDefault(firstConnect);
    ON_CALL(poll(), Connect(_)).WillByDefault(firstConnect);
    ASSERT_EQ(InitDefault(), 0);

    const std::vector<ConfigWrite> record = {
        {"r7sdk", "login_name", "chan1"},   {"r7sdk", "servers", "127.0.0.1:9000"}, {"chan1", "operator_no", "op1"},
        {"chan1", "op_branch_no", "8888"},  {"chan1", "load_model", "int:2"},       {"chan1", "op_password", "secret"},
        {"chan1", "op_station", "st01"},    {"chan1", "branch_no", "st01"},         {"chan1", "product_type", "int:1"},
        {"chan1", "init_date", "20270101"},
    };
    const std::vector<ConfigWrite> fixed = {
        {"r7sdk", "prior_server_index", "int:0"},
        {"r7sdk", "event_count", "int:20"},
        {"r7sdk", "init_recv_buf_size", "int:4096"},
        {"r7sdk", "init_send_buf_size", "int:4096"},
        {"r7sdk", "send_queue_size", "int:20000"},
        {"r7sdk", "heartbeat_time", "int:5"},
        {"safe", "safe_level", "none"},
    };
    const std::vector<ConfigWrite> writes = sdk.config.Writes();
    ASSERT_EQ(nWritesAtConnect, static_cast<long>(record.size() + fixed.size()));
    const auto fixedBegin = writes.begin() + static_cast<long>(record.size());
    EXPECT_THAT(std::vector<ConfigWrite>(writes.begin(), fixedBegin), UnorderedElementsAreArray(record));
    EXPECT_THAT(std::vector<ConfigWrite>(fixedBegin, writes.begin() + nWritesAtConnect),
                UnorderedElementsAreArray(fixed));
}

struct FieldCase {
    const char* name;
    std::string password;  // bytes of the 16-byte field
    std::string station;
    std::string operatorNo;
    std::string servers;  // bytes of the 67-byte field
    int initDate;
    std::string wantPassword;
    std::string wantStation;
    std::string wantOperatorNo;
    std::string wantServers;
    std::string wantInitDate;
};

std::ostream& operator<<(std::ostream& os, const FieldCase& c) { return os << c.name; }

const std::string k16(16, 'P');
const std::string k67(67, 's');

const FieldCase kFieldCases[] = {
    {"ShortTexts", "pw", "st", "op", "h:1", 7, "pw", "st", "op", "h:1", "7"},
    {"FullPasswordAndStation", k16, std::string(16, 'S'), "op", "h:1", 0, k16, std::string(16, 'S'), "op", "h:1", "0"},
    {"FullOperatorIsCutAtItsWidth", "pw", "st", std::string(16, 'O'), "h:1", 1, "pw", "st", std::string(16, 'O'), "h:1",
     "1"},
    {"ServersWithoutNul", "pw", "st", "op", k67, 20270101, "pw", "st", "op", k67, "20270101"},
    {"NegativeDate", "pw", "st", "op", "h:1", -20270101, "pw", "st", "op", "h:1", "-20270101"},
    {"EmptyFields", "", "", "", "", 0, "", "", "", "", "0"},
};

class FieldWidthTest : public WorkObjectTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldWidthTest, FieldsAreReadWithinTheirWidths) {
    const FieldCase& c = GetParam();
    SetField(cmd.szOpPassword, c.password);
    SetField(cmd.szOpStation, c.station);
    SetField(cmd.szOperatorNo, c.operatorNo);
    SetField(cmd.szServers, c.servers);
    cmd.iInitDate = c.initDate;
    // Bytes right after each field: a read running past a field would pick them up.
    cmd.iCmdCode = 0x41414141;
    cmd.szReserved1[0] = 'X';
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_EQ(sdk.config.Value("chan1", "op_password"), c.wantPassword);
    EXPECT_EQ(sdk.config.Value("chan1", "op_station"), c.wantStation);
    EXPECT_EQ(sdk.config.Value("chan1", "branch_no"), c.wantStation);
    EXPECT_EQ(sdk.config.Value("chan1", "operator_no"), c.wantOperatorNo);
    EXPECT_EQ(sdk.config.Value("r7sdk", "servers"), c.wantServers);
    EXPECT_EQ(sdk.config.Value("chan1", "init_date"), c.wantInitDate);
}

INSTANTIATE_TEST_SUITE_P(Rows, FieldWidthTest, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_F(WorkObjectTest, ServersWithoutNulAppearInTheConnectLineWithinTheField) {
    SetField(cmd.szServers, k67);
    cmd.iCmdCode = 0x41414141;
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_EQ(host().CountLogs("主推:开始连接 " + k67 + ".", 2), 1u);
}

struct TransNameCase {
    const char* name;
    std::string given;
    std::string kept;
};

std::ostream& operator<<(std::ostream& os, const TransNameCase& c) { return os << c.name; }

// The rows built from the header's limit catch a second, private limit in the
// code; the row with the plain 60 pins the limit the host relies on.
const std::size_t kLimit = ACCESS_TRANS_NAME_MAX_BYTES;
const std::string kGbkChar = "\xC9\xEE";  // one two-byte GBK character

std::string GbkRun(std::size_t nChars) {
    std::string s;
    for (std::size_t i = 0; i < nChars; ++i) s += kGbkChar;
    return s;
}

const TransNameCase kTransNameCases[] = {
    {"SeventyBytesKeepSixty", std::string(70, 'n'), std::string(60, 'n')},
    {"OneOverTheLimit", std::string(kLimit + 1, 'n'), std::string(kLimit, 'n')},
    {"AtTheLimit", std::string(kLimit, 'n'), std::string(kLimit, 'n')},
    {"CutSplitsACharacter", GbkRun(kLimit / 2 - 1) + "n" + kGbkChar,
     GbkRun(kLimit / 2 - 1) + "n" + kGbkChar.substr(0, 1)},
};

class TransNameTest : public WorkObjectTest, public ::testing::WithParamInterface<TransNameCase> {};

TEST_P(TransNameTest, NameIsCutToTheLimitAndNamesTheSection) {
    const TransNameCase& c = GetParam();
    ASSERT_EQ(InitDefault(c.given.c_str()), 0);
    EXPECT_EQ(Probe::TransName(*impl), c.kept);
    EXPECT_TRUE(Probe::TransNameEnded(*impl));
    EXPECT_EQ(sdk.config.Value("r7sdk", "login_name"), c.kept);
    EXPECT_EQ(sdk.config.Value(c.kept, "operator_no"), "op1");
    if (c.given != c.kept) {
        EXPECT_FALSE(sdk.config.Has(c.given, "operator_no"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TransNameTest, ::testing::ValuesIn(kTransNameCases),
                         [](const ::testing::TestParamInfo<TransNameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WorkObjectTest, FixedEntriesIgnoreTheHostRecord) {
    std::memset(cmd.szReserved0, 0x7f, sizeof(cmd.szReserved0));
    std::memset(cmd.szReserved1, 0x7f, sizeof(cmd.szReserved1));
    sdk.config.SetInt("r7sdk", "prior_server_index", 3);
    sdk.config.SetInt("r7sdk", "event_count", 99);
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_EQ(sdk.config.Value("r7sdk", "prior_server_index"), "0");
    EXPECT_EQ(sdk.config.Value("r7sdk", "event_count"), "20");
    EXPECT_EQ(sdk.config.Value("r7sdk", "heartbeat_time"), "5");
    EXPECT_EQ(sdk.config.Value("safe", "safe_level"), "none");
}

TEST_F(WorkObjectTest, SecondInitMovesTheChannelToTheNewSectionAndKeepsItsObjects) {
    ASSERT_EQ(InitDefault("chanA"), 0);
    const void* mutex0 = Probe::Mutex(*impl, 0);
    const void* cond1 = Probe::Cond(*impl, 1);
    COrvoCallback* sink0 = Probe::Callback(*impl, 0);
    CConfigInterface* config = impl->GetConfig();

    SetField(cmd.szOperatorNo, "op2");
    ASSERT_EQ(InitDefault("chanB"), 0);
    EXPECT_EQ(sdk.config.Value("r7sdk", "login_name"), "chanB");
    EXPECT_EQ(sdk.config.Value("chanB", "operator_no"), "op2");
    EXPECT_EQ(sdk.config.Value("chanA", "operator_no"), "op1");
    EXPECT_EQ(Probe::TransName(*impl), "chanB");

    EXPECT_EQ(impl->GetConfig(), config);
    EXPECT_EQ(Probe::Callback(*impl, 0), sink0);
    EXPECT_EQ(Probe::Mutex(*impl, 0), mutex0);
    EXPECT_EQ(Probe::Cond(*impl, 1), cond1);
    EXPECT_EQ(Probe::PairCount(*impl), 2u);
    EXPECT_EQ(sdk.configCalls, 1);
    EXPECT_EQ(sdk.connectionsMade, 2);
    EXPECT_EQ(push().refs, 1);
    EXPECT_EQ(sdk.config.refs, 1);
}

TEST_F(WorkObjectTest, GettersFollowTheObjectsLife) {
    EXPECT_EQ(impl->GetConfig(), nullptr);
    EXPECT_EQ(impl->GetConnection(0), nullptr);
    EXPECT_EQ(impl->GetConnection(1), nullptr);
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_NE(impl->GetConfig(), nullptr);
    EXPECT_EQ(impl->GetConfig()->GetInnerConfig(), &sdk.config);
    EXPECT_EQ(impl->GetConnection(0), &push());
    EXPECT_EQ(impl->GetConnection(1), &poll());
    EXPECT_EQ(impl->GetConnection(2), nullptr);
    EXPECT_EQ(impl->GetConnection(-1), nullptr);
    EXPECT_EQ(push().refs, 1);  // no reference taken by the getter
    impl->Uninit();
    EXPECT_EQ(impl->GetConfig(), nullptr);
    EXPECT_EQ(impl->GetConnection(0), nullptr);
}

TEST_F(WorkObjectTest, UninitReleasesEverythingOnceAndKeepsThePairs) {
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_CALL(push(), Disconnect(0, 5000)).Times(1);
    EXPECT_CALL(poll(), Disconnect(0, 5000)).Times(1);
    host().Clear();
    impl->Uninit();
    EXPECT_TRUE(host().Logs().empty());
    EXPECT_EQ(sdk.config.refs, 0);
    EXPECT_EQ(push().refs, 0);
    EXPECT_EQ(poll().refs, 0);
    EXPECT_EQ(sdk.message[0].refs, 0);
    EXPECT_EQ(sdk.message[1].refs, 0);
    EXPECT_EQ(Probe::Callback(*impl, 0), nullptr);
    EXPECT_EQ(Probe::Callback(*impl, 1), nullptr);
    EXPECT_EQ(Probe::RecordNoMsg(*impl), nullptr);
    EXPECT_EQ(Probe::LoginMsg(*impl), nullptr);
    EXPECT_EQ(Probe::PairCount(*impl), 2u);
    EXPECT_FALSE(Probe::Stopping(*impl));

    // A second Uninit and the destructor find nothing left to release.
    impl->Uninit();
    impl.reset();
    EXPECT_EQ(sdk.config.refs, 0);
    EXPECT_EQ(push().refs, 0);
    EXPECT_EQ(sdk.message[1].refs, 0);
}

// Leaks of the tables show under the leak checker of the sanitizer build.
TEST_F(WorkObjectTest, UninitAndTheDestructorDeleteTheTables) {
    ASSERT_EQ(InitDefault(), 0);
    Probe::GiveTables(*impl, 3);
    impl->Uninit();
    EXPECT_FALSE(Probe::HasTables(*impl));
    Probe::GiveTables(*impl, 5);
    impl.reset();
}

TEST_F(WorkObjectTest, InitAfterUninitCreatesEverythingAgain) {
    ASSERT_EQ(InitDefault(), 0);
    const void* mutex1 = Probe::Mutex(*impl, 1);
    impl->Uninit();
    sdk.connectionsMade = 0;
    sdk.messagesMade = 0;
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_EQ(sdk.configCalls, 2);
    EXPECT_EQ(sdk.config.refs, 1);
    EXPECT_EQ(push().refs, 1);
    EXPECT_EQ(Probe::Mutex(*impl, 1), mutex1);
}

TEST_F(WorkObjectTest, UninitBeforeInitDoesNothing) {
    impl->Uninit();
    EXPECT_EQ(sdk.configCalls, 0);
    EXPECT_TRUE(host().Logs().empty());
}

TEST_F(WorkObjectTest, DestructorReleasesWhatInitMade) {
    ASSERT_EQ(InitDefault(), 0);
    EXPECT_CALL(push(), Disconnect(0, 5000)).Times(1);
    EXPECT_CALL(poll(), Disconnect(0, 5000)).Times(1);
    impl.reset();
    EXPECT_EQ(sdk.config.refs, 0);
    EXPECT_EQ(push().refs, 0);
    EXPECT_EQ(poll().refs, 0);
    EXPECT_EQ(sdk.message[0].refs, 0);
    EXPECT_EQ(sdk.message[1].refs, 0);
}

TEST_F(WorkObjectTest, DestroyingAnUninitialisedObjectTouchesNothing) {
    impl.reset();
    EXPECT_EQ(sdk.configCalls, 0);
    EXPECT_TRUE(host().Logs().empty());
}

}  // namespace
}  // namespace orvo_test
