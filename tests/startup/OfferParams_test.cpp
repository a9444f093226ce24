// GetTransParam and InitOfferParams against a scripted back office. The send
// rate is read from "send_max_speech" right where it is handed to the
// process-wide limiter, so whether that entry was read tells whether the
// rate was set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/AccessOrvoConfigImpl.h"
#include "tests/support/Gbk.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/StartupFixture.h"

namespace {

using orvo_test::CFakeConfig;
using orvo_test::StartupFixture;
using orvo_test::Utf8ToGbk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The three texts every element must have, all empty. Leaving one out fails with -6, -8 or -10, so
// tests interested in other fields append this.
const std::string kTexts = "\"trans_config\":\"\",\"other_config\":\"\",\"other_config1\":\"\"";

// One scripted answer with the result, the log lines and the send rate it must lead to.
struct FailureCase {
    const char* name;
    std::string body;      // the answer's body; empty: an answer without one
    int productType;       // 0: entry absent
    const char* tradeDll;  // null: the configuration answers null
    int result;
    std::string line;  // the one level-8 line of this stage, UTF-8; empty: none
    bool rateSet;
    // Set for the cases where the text parser itself refuses a text; its line comes before the
    // line of this stage.
    std::string parserLine = "";  // logged first by the text parser
};

std::vector<FailureCase> FailureCases() {
    // One character more than the longest key the text parser takes.
    const std::string key256(256, 'k');
    // The brackets are balanced, so the text is refused for its depth and not for its syntax.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string kKeyOverflow = "解析key错误，缓存溢出，返回值:-2 !";
    // A result code alone doesn't name the cause: -6 stands for broken JSON and for a missing
    // trans_config, -1 for a root that is no array and for an empty array; the log line tells them
    // apart. The send rate is set after -5 to -11 but not after -1, -12 or -13. The refusal lines
    // name the requested function, which is another one for product type 4 than for type 3 or
    // none.
    return {
        {"NoBody", "", 0, "t.dll", -5, "", true},
        {"NotJson", "[{\"trans_config\":", 0, "t.dll", -6, "获取报盘参数，解析json文件失败！", true},
        {"TrailingGarbage", "[{" + kTexts + "}] x", 0, "t.dll", -6, "获取报盘参数，解析json文件失败！", true},
        {"NestedPastTheCap", deep, 0, "t.dll", -6, "获取报盘参数，解析json文件失败！", true},
        {"RootObject", "{\"en_seat_no\":\"1\"," + kTexts + "}", 0, "t.dll", -1,
         "获取报盘参数，报盘参数格式非json数组格式！", false},
        {"EmptyArray", "[]", 0, "t.dll", -1, "获取报盘参数，获取报盘参数数据为空，数据数目:0！", false},
        {"NoTransConfig", "[{\"other_config\":\"\",\"other_config1\":\"\"}]", 0, "t.dll", -6,
         "获取报盘参数，业务包体中没有trans_config字段, 返回: -6!", true},
        {"ElementNotObject", "[5]", 0, "t.dll", -6, "获取报盘参数，业务包体中没有trans_config字段, 返回: -6!", true},
        {"TransConfigNotString", "[{\"trans_config\":1,\"other_config\":\"\",\"other_config1\":\"\"}]", 0, "t.dll", -7,
         "获取报盘参数，解析报盘trans_config参数失败, 返回: -7!", true},
        {"TransConfigRefused", "[{\"trans_config\":\"" + key256 + "=1\",\"other_config\":\"\",\"other_config1\":\"\"}]",
         0, "t.dll", -7, "获取报盘参数，处理功能[315013]响应，解析报盘trans_config参数失败, 返回: -7!", true,
         kKeyOverflow},
        {"TransConfigRefusedProduct4",
         "[{\"trans_config\":\"" + key256 + "=1\",\"other_config\":\"\",\"other_config1\":\"\"}]", 4, "t.dll", -7,
         "获取报盘参数，处理功能[dqs.getItcuntbptransparam]响应，解析报盘trans_config参数失败, 返回: -7!", true,
         kKeyOverflow},
        {"NoOtherConfig", "[{\"trans_config\":\"\",\"other_config1\":\"\"}]", 0, "t.dll", -8,
         "获取报盘参数，业务包体中没有other_config字段, 返回: -8!", true},
        {"OtherConfigNotString", "[{\"trans_config\":\"\",\"other_config\":[],\"other_config1\":\"\"}]", 0, "t.dll", -9,
         "获取报盘参数，解析报盘other_config参数失败, 返回: -9!", true},
        {"OtherConfigRefused",
         "[{\"trans_config\":\"\",\"other_config\":\"a=" + std::string(2048, 'v') + "\",\"other_config1\":\"\"}]", 3,
         "t.dll", -9, "获取报盘参数，处理功能[315013]响应，解析报盘other_config参数失败, 返回: -9!", true,
         "解析value错误，缓存溢出，返回值:-3 !"},
        {"NoOtherConfig1", "[{\"trans_config\":\"\",\"other_config\":\"\"}]", 0, "t.dll", -10,
         "获取报盘参数，业务包体中没有other_config1字段, 返回: -10!", true},
        {"OtherConfig1NotString", "[{\"trans_config\":\"\",\"other_config\":\"\",\"other_config1\":null}]", 0, "t.dll",
         -11, "获取报盘参数，解析报盘other_config1参数失败, 返回: -11!", true},
        {"OtherConfig1Refused", "[{\"trans_config\":\"\",\"other_config\":\"\",\"other_config1\":\"" + key256 + "\"}]",
         0, "t.dll", -11, "获取报盘参数，处理功能[315013]响应，解析报盘other_config1参数失败, 返回: -11!", true,
         kKeyOverflow},
        {"NoTradeDllText", "[{" + kTexts + "}]", 0, nullptr, -12, "报盘启用深圳新回报接口模式，获取交易插件名称失败！",
         false},
        {"PlainModeWithNewPlugin", "[{" + kTexts + "}]", 0, "t_binary_new.dll", -13,
         "报盘没有启用深圳新回报接口模式，但是配置的程序项[t_binary_new.dll]为新版本程序项，请检查报盘配置", false},
    };
}

class GetTransParamFailureTest : public StartupFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GetTransParamFailureTest, ResultLineAndSendRate) {
    const FailureCase& c = GetParam();
    if (c.productType != 0) PutInt("product_type", c.productType);
    if (c.tradeDll != nullptr) {
        Put("trade_dll", c.tradeDll);
    } else {
        // A null answer is a case of its own and gives -12; a name that is merely empty passes in
        // the plain mode, as the mode table further down shows.
        m_config.AnswerNullFor("trade_dll");
    }
    orvo_test::ScriptedAnswer answer;
    // An empty body in the table stands for an answer that has no body at all, which gives -5
    // without a line of its own.
    answer.hasBody = !c.body.empty();
    answer.body = c.body;
    m_push.Script(answer);

    EXPECT_EQ(m_obj.GetTransParam(), c.result);

    std::vector<std::pair<int, std::string>> expected;
    if (!c.parserLine.empty()) expected.emplace_back(LOG_LEVEL_ERROR, c.parserLine);
    if (!c.line.empty()) expected.emplace_back(LOG_LEVEL_ERROR, c.line);
    // Compares the whole log in order, so any additional line fails the case too.
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(m_config.WasRead("send_max_speech"), c.rateSet);
}

INSTANTIATE_TEST_SUITE_P(Table, GetTransParamFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The adapter is checked before anything is sent: the result is -1 and no request goes out.
TEST_F(StartupFixture, NoConfigurationAdapter) {
    CAccessOrvoImplProbe::SetConfig(m_obj, nullptr);
    EXPECT_EQ(m_obj.GetTransParam(), -1);
    EXPECT_THAT(Lines(), ElementsAre(std::make_pair(int(LOG_LEVEL_ERROR),
                                                    std::string("发送获取报盘参数失败, 指针m_pConfig为空!!!"))));
    EXPECT_TRUE(m_push.Sent().empty());
}

// Adds to the RootObject case above that the fields of such an object, here a valid en_seat_no,
// are not stored before the refusal.
TEST_F(StartupFixture, RootObjectWritesNothing) {
    Put("trade_dll", "t.dll");
    m_push.Answer("{\"en_seat_no\":\"1\"," + kTexts + "}");
    EXPECT_EQ(m_obj.GetTransParam(), -1);
    EXPECT_TRUE(m_config.Writes().empty());
}

// The answer lists its fields roughly backwards, to show that the order of the writes is fixed and
// doesn't follow the JSON. That order decides who wins: the three config texts come after the en_
// fields and can overwrite them, while business_num and confirm_num come last and overwrite the
// texts. The field "unlisted" is ignored.
TEST_F(StartupFixture, FieldsAppliedInOrderWithTheirTypes) {
    Put("trade_dll", "t.dll");
    m_push.Answer(
        "[{\"confirm_num\":12,\"business_num\":11,\"other_config1\":\"c=3\",\"other_config\":\"b=2\","
        "\"trans_config\":\"a=1\",\"en_business_num\":\"营业\",\"en_confirm_num\":\"ec\",\"en_entrust_prop\":\"属性\","
        "\"pubdata_num\":9,\"order_num\":8,\"clear_date\":20240102,\"transplat_type\":\"0\","
        "\"en_stock_type\":\"st\",\"report_status\":\"rs\",\"en_branch_no\":\"营业部\",\"en_seat_no\":\"001\","
        "\"en_exchange_type\":\"1\",\"unlisted\":\"x\"}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);

    EXPECT_THAT(m_config.WrittenKeys(),
                ElementsAre("en_exchange_type", "en_seat_no", "en_branch_no", "report_status", "en_stock_type",
                            "transplat_type", "clear_date", "order_num", "pubdata_num", "en_entrust_prop",
                            "en_confirm_num", "en_business_num", "a", "b", "c", "business_num", "confirm_num"));
    for (const CFakeConfig::Write& w : m_config.Writes()) EXPECT_EQ(w.section, "ch");
    // Texts of the first group are converted to the local code page, the
    // others stay as received.
    EXPECT_EQ(Text("en_branch_no"), Utf8ToGbk("营业部"));
    EXPECT_EQ(Text("en_entrust_prop"), "属性");
    EXPECT_EQ(Text("en_business_num"), "营业");
    EXPECT_TRUE(m_config.IsInt("ch", "clear_date"));
    EXPECT_EQ(Text("clear_date"), "20240102");
    EXPECT_TRUE(m_config.IsInt("ch", "confirm_num"));
    EXPECT_EQ(Text("confirm_num"), "12");
    // A value from a config text is stored as text even where it looks like a number, unlike
    // clear_date and confirm_num.
    EXPECT_FALSE(m_config.IsInt("ch", "a"));
    EXPECT_TRUE(m_config.WasRead("send_max_speech"));
    EXPECT_TRUE(Lines().empty());
}

// Keys and values are both converted, and spaces in a value are kept. The second byte of a GBK
// character is 0x40 or higher, above ';' (0x3B) and '=' (0x3D), so converted characters can't be
// mistaken for separators.
TEST_F(StartupFixture, ConfigTextsConvertedToLocalCodePage) {
    Put("trade_dll", "t.dll");
    m_push.Answer("[{\"trans_config\":\"名=值;x= y \",\"other_config\":\"\",\"other_config1\":\"\"}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_EQ(m_config.Text("ch", Utf8ToGbk("名")), Utf8ToGbk("值"));
    EXPECT_EQ(Text("x"), " y ");
}

// A number that can't be taken is left out without failing the stage. This goes for a number in
// quotes, for 1.5, for 3000000000, which exceeds the largest 32-bit int 2147483647, and for 1e3,
// which is whole in value but written with an exponent. The negative -7 is stored.
TEST_F(StartupFixture, IntegersOnlyFromWholeNumbersInRange) {
    Put("trade_dll", "t.dll");
    m_push.Answer(
        "[{\"clear_date\":\"20240102\",\"order_num\":1.5,\"pubdata_num\":3000000000,"
        "\"business_num\":1e3,\"confirm_num\":-7," +
        kTexts + "}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_FALSE(m_config.Has("ch", "clear_date"));
    EXPECT_FALSE(m_config.Has("ch", "order_num"));
    EXPECT_FALSE(m_config.Has("ch", "pubdata_num"));
    EXPECT_FALSE(m_config.Has("ch", "business_num"));
    EXPECT_EQ(Text("confirm_num"), "-7");
}

// Elements are applied one after the other to the same section. The second one replaces en_seat_no
// and "shared", leaves en_branch_no at "b1" because it has none, and stores its trans_config
// before the missing other_config stops it with -8. Its other_config1 is not reached, so "z" stays
// absent. Nothing is rolled back.
TEST_F(StartupFixture, SecondElementOverwritesAndItsFailureKeepsWhatWasWritten) {
    Put("trade_dll", "t.dll");
    m_push.Answer(
        "[{\"en_seat_no\":\"1\",\"en_branch_no\":\"b1\",\"trans_config\":\"k1=v1;shared=first\","
        "\"other_config\":\"o1=1\",\"other_config1\":\"\"},"
        "{\"en_seat_no\":\"2\",\"trans_config\":\"k2=v2;shared=second\",\"other_config1\":\"z=1\"}]");
    EXPECT_EQ(m_obj.GetTransParam(), -8);
    EXPECT_EQ(Text("en_seat_no"), "2");
    EXPECT_EQ(Text("en_branch_no"), "b1");
    EXPECT_EQ(Text("k1"), "v1");
    EXPECT_EQ(Text("o1"), "1");
    EXPECT_EQ(Text("k2"), "v2");
    EXPECT_EQ(Text("shared"), "second");
    EXPECT_FALSE(m_config.Has("ch", "z"));
    EXPECT_TRUE(m_config.WasRead("send_max_speech"));
    EXPECT_EQ(Count("获取报盘参数，业务包体中没有other_config字段, 返回: -8!", LOG_LEVEL_ERROR), 1u);
}

// The parser stores each pair as it goes, so "a=1" is already in the section when the key of 300
// characters is refused.
TEST_F(StartupFixture, PairsBeforeARefusalStayStored) {
    Put("trade_dll", "t.dll");
    m_push.Answer("[{\"trans_config\":\"a=1;" + std::string(300, 'k') +
                  "\",\"other_config\":\"\","
                  "\"other_config1\":\"\"}]");
    EXPECT_EQ(m_obj.GetTransParam(), -7);
    EXPECT_EQ(Text("a"), "1");
    EXPECT_EQ(Count("解析key错误，缓存溢出，返回值:-2 !", LOG_LEVEL_ERROR), 1u);
}

// An empty text is present and valid: it gives success and no writes, while a missing one is an
// error.
TEST_F(StartupFixture, EmptyConfigTextsStoreNothing) {
    Put("trade_dll", "t.dll");
    m_push.Answer("[{" + kTexts + "}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_TRUE(m_config.Writes().empty());
}

// One setting of the report mode switches with the mode, the plug-in check and the number entries
// that must follow from it.
struct ModeCase {
    const char* name;
    std::string switches;  // a trans_config text that sets the switches
    std::string exchange;  // the element's en_exchange_type
    std::string tradeDll;
    int result;
    std::string progressLine;  // level 2, empty: none
    // True for the stream, collection and new report modes, false for the plain one, in which
    // business_num and confirm_num are written instead.
    bool numTexts;             // en_*_num rewritten; else the integers
};

// The modes are tried in a fixed order: stream first, then collection and payment, then the new
// report mode, so szhb_mod=1 has no effect beside sh_binary_mode=1 or dsdf=1. The new mode also
// needs an exchange type with 2 or S, or with H while b_h is not 1. It demands the new plug-in
// (-12), and the plain mode refuses that one (-13); the stream mode passes with either. A switch
// counts at the value 1; 2 leaves it off.
std::vector<ModeCase> ModeCases() {
    const std::string kStream = "报盘启用上海流接口模式。";
    const std::string kCollect = "报盘启用实时代收代付功能。";
    const std::string kNew = "报盘启用深圳新回报接口模式!";
    return {
        {"StreamWithNewPlugin", "sh_binary_mode=1", "1", "t_binary_new.dll", 0, kStream, true},
        {"StreamWithOldPlugin", "sh_binary_mode=1;szhb_mod=1", "2", "t.dll", 0, kStream, true},
        {"CollectionAndPayment", "dsdf=1;szhb_mod=1", "2", "t.dll", 0, kCollect, true},
        {"NewModeByTwo", "szhb_mod=1", "1,2", "t_binary_new.dll", 0, kNew, true},
        {"NewModeOldPlugin", "szhb_mod=1", "2", "t.dll", -12, kNew, true},
        {"NewModeEmptyPlugin", "szhb_mod=1", "S", "", -12, kNew, true},
        {"HWithBhIsPlain", "szhb_mod=1;b_h=1", "1,H", "t.dll", 0, "", false},
        {"HWithoutBhIsNew", "szhb_mod=1", "1,H", "t_binary_new.dll", 0, kNew, true},
        {"HAndSWithBhIsNew", "szhb_mod=1;b_h=1", "H,S", "t_binary_new.dll", 0, kNew, true},
        {"LowerCaseMatchesNothing", "szhb_mod=1", "h,s", "t.dll", 0, "", false},
        {"NoSwitchNewPlugin", "", "2", "t_binary_new.dll", -13, "", false},
        {"NoSwitchEmptyPlugin", "", "2", "", 0, "", false},
        {"SwitchNotOne", "sh_binary_mode=2;dsdf=2;szhb_mod=2", "2", "t.dll", 0, "", false},
    };
}

class ReportModeTest : public StartupFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ReportModeTest, SelectsAndChecksTheTradingPlugin) {
    const ModeCase& c = GetParam();
    // The element's own trans_config sets the switches, the plug-in name and
    // values for the number keys, which the element's fields then restore.
    m_push.Answer("[{\"en_exchange_type\":\"" + c.exchange + "\",\"trans_config\":\"" + c.switches +
                  (c.switches.empty() ? "" : ";") + "trade_dll=" + c.tradeDll +
                  ";en_business_num=fromtext;business_num=100\",\"other_config\":\"\",\"other_config1\":\"\","
                  "\"en_business_num\":\"eb\",\"en_confirm_num\":\"ec\",\"business_num\":5,\"confirm_num\":6}]");
    EXPECT_EQ(m_obj.GetTransParam(), c.result);

    // Counts the mode lines of whatever mode, so two modes at once would fail. The -12 message
    // begins with the same words but has the error level and isn't counted.
    EXPECT_EQ(Count("报盘启用", LOG_LEVEL_PROGRESS), c.progressLine.empty() ? 0u : 1u);
    if (!c.progressLine.empty()) {
        EXPECT_EQ(Count(c.progressLine, LOG_LEVEL_PROGRESS), 1u);
    }
    if (c.result == -12) {
        EXPECT_EQ(
            Count("报盘启用深圳新回报接口模式，但是配置的程序项[" + c.tradeDll + "]为老版本程序项，请检查报盘配置",
                  LOG_LEVEL_ERROR),
            1u);
    }
    if (c.result == -13) {
        EXPECT_EQ(Count("为新版本程序项，请检查报盘配置", LOG_LEVEL_ERROR), 1u);
    }
    // In the modes with numTexts, en_business_num goes from "eb" to "fromtext" and back to "eb",
    // while business_num keeps the 100 of the text and confirm_num is not written. In the plain
    // mode "fromtext" stays, and the integers 5 and 6 are written over the text's values.
    if (c.result == 0) {
        EXPECT_EQ(Text("en_business_num"), c.numTexts ? "eb" : "fromtext");
        EXPECT_EQ(Text("business_num"), c.numTexts ? "100" : "5");
        EXPECT_EQ(Text("confirm_num"), c.numTexts ? "<absent>" : "6");
    }
    // A refused plug-in, -12 or -13, ends the stage before the send rate is set.
    EXPECT_EQ(m_config.WasRead("send_max_speech"), c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReportModeTest, ::testing::ValuesIn(ModeCases()),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// The 2 settles the choice of the new mode, so the H is not looked at and b_h is not read. The
// plug-in name must be the new one here, or the result would be -12.
TEST_F(StartupFixture, BhReadOnlyForAnHWithoutATwo) {
    Put("trade_dll", "t_binary_new.dll");
    PutInt("szhb_mod", 1);
    Put("en_exchange_type", "2,H");
    m_push.Answer("[{" + kTexts + "}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_FALSE(m_config.WasRead("b_h"));
}

// The switches are read from the section and not from the answer, so a value stored earlier
// selects the mode as well.
TEST_F(StartupFixture, ValuesAlreadyInTheSectionCountWhenTheElementGivesNone) {
    Put("trade_dll", "t.dll");
    PutInt("dsdf", 1);
    m_push.Answer("[{" + kTexts + "}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_EQ(Count("报盘启用实时代收代付功能。", LOG_LEVEL_PROGRESS), 1u);
}

// With load_model 1 no request is sent. The missing file gives the same -5 as an answer without a
// body, and the send rate is set here too.
TEST_F(StartupFixture, LoadModelTakesTheFileInsteadOfTheBackOffice) {
    PutInt("load_model", 1);
    // No TransParam.xml lies beside this executable, so the loader fails.
    orvo_test::ExeDirFileLock lock;
    // The result is ignored on purpose of the test: the file may or may not exist, and has to be
    // absent afterwards.
    std::remove((orvo_test::ExecutableDir() + "/StartOfferBat/TransParam.xml").c_str());
    EXPECT_EQ(m_obj.GetTransParam(), -5);
    EXPECT_TRUE(m_push.Sent().empty());
    EXPECT_EQ(Count("打开文件失败:[TransParam.xml]", LOG_LEVEL_ERROR), 1u);
    EXPECT_TRUE(m_config.WasRead("send_max_speech"));
}

// InitOfferParams.

TEST_F(StartupFixture, InitFailsWithTheOfferParameterResult) {
    // GetTransParam logs nothing of its own for an answer without a body, so the one expected line
    // comes from InitOfferParams.
    orvo_test::ScriptedAnswer noBody;
    noBody.hasBody = false;
    m_push.Script(noBody);
    // The -5 is turned into -1 for the caller and survives just in the log line.
    EXPECT_EQ(m_obj.InitOfferParams(), -1);
    EXPECT_THAT(Lines(),
                ElementsAre(std::make_pair(int(LOG_LEVEL_ERROR),
                                           std::string("工作对象初始化，连接对象获取报盘参数错误, 返回: -5！"))));
}

// A platform type and whether the branch and seat tables are attempted for it.
struct PlatCase {
    const char* name;
    std::string platType;
    bool tablesTried;
};

class TransplatTypeTest : public StartupFixture, public ::testing::WithParamInterface<PlatCase> {};

// The type is compared as a whole and without regard to case: "F" and "f" skip the tables, "F "
// and "FF" do not.
TEST_P(TransplatTypeTest, OnlyAWholeFSkipsTheTables) {
    const PlatCase& c = GetParam();
    // trade_dll empty: the branch table, when tried, fails without a request.
    m_push.Answer("[{\"transplat_type\":\"" + c.platType + "\"," + kTexts + "}]");
    const int r = m_obj.InitOfferParams();
    // One request in both outcomes, the one for the offer parameters, so it is the result and the
    // error lines that tell whether the tables were tried.
    EXPECT_EQ(m_push.Sent().size(), 1u);
    if (c.tablesTried) {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(Count("[CAccessOrvoImpl::_GetBrachTable]从配置对象中获取交易所插件失败!", LOG_LEVEL_ERROR), 1u);
        EXPECT_EQ(Count("工作对象初始化，取营业部前缀失败, 返回: -1！", LOG_LEVEL_ERROR), 1u);
    } else {
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(Lines().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TransplatTypeTest,
                         ::testing::Values(PlatCase{"UpperF", "F", false}, PlatCase{"LowerF", "f", false},
                                           PlatCase{"FWithSpace", "F ", true}, PlatCase{"FF", "FF", true},
                                           PlatCase{"Zero", "0", true}),
                         [](const ::testing::TestParamInfo<PlatCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Brings the plug-in name in its trans_config, because these tests store none beforehand and the
// branch table fails without it. Exchange type 2 without szhb_mod stays in the plain mode, which
// accepts "t.dll".
const std::string kOffer =
    "[{\"en_exchange_type\":\"2\",\"en_seat_no\":\"001\",\"trans_config\":\"trade_dll=t.dll\","
    "\"other_config\":\"\",\"other_config1\":\"\"}]";

// The scripted answers are used up in the order of the requests, so they must be queued as offer,
// branches, seats. The three service names confirm that order.
TEST_F(StartupFixture, WholeStageRequestsOfferBranchesAndSeatsInTurn) {
    m_push.Answer(kOffer);
    m_push.Answer("[{\"branch_no\":8888,\"contract_prefix\":\"CP\",\"rpt_branch_id\":\"R\"}]");
    m_push.Answer("[{\"seat_no\":\"001\",\"seat_prop\":\"A\",\"branch_no\":8888,\"trustee_seat_no\":\"T\"}]");
    EXPECT_EQ(m_obj.InitOfferParams(), 0);
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].service, "qvbroker.dqs");
    EXPECT_EQ(sent[1].service, "qvbroker.pbs");
    EXPECT_EQ(sent[2].service, "qvbroker.sps");
    EXPECT_EQ(Text("branch_count"), "1");
    EXPECT_EQ(Text("seats_count"), "1");
    EXPECT_NE(m_config.GetPtrValue("ch", "branch_info"), 0);
    EXPECT_NE(m_config.GetPtrValue("ch", "seats_point"), 0);
    EXPECT_NE(m_config.GetPtrValue("ch", "seatno_int"), 0);
    EXPECT_EQ(Count("", LOG_LEVEL_ERROR), 0u);
}

// An empty branch list is a failure. Two requests and not three show that the seats were not asked
// for.
TEST_F(StartupFixture, BranchFailureStopsBeforeTheSeats) {
    m_push.Answer(kOffer);
    m_push.Answer("[]");
    EXPECT_EQ(m_obj.InitOfferParams(), -1);
    EXPECT_EQ(m_push.Sent().size(), 2u);
    EXPECT_EQ(Count("工作对象初始化，取营业部前缀失败, 返回: -1！", LOG_LEVEL_ERROR), 1u);
}

// The seat answer is an object where the stage needs an array. The branches have succeeded by
// then, yet the whole stage returns -1.
TEST_F(StartupFixture, SeatFailureFailsTheStage) {
    m_push.Answer(kOffer);
    m_push.Answer("[{\"branch_no\":1,\"rpt_branch_id\":\"r\"}]");
    m_push.Answer("{}");
    EXPECT_EQ(m_obj.InitOfferParams(), -1);
    EXPECT_EQ(m_push.Sent().size(), 3u);
    EXPECT_EQ(Count("工作对象初始化，取席位属性失败，返回：-1！", LOG_LEVEL_ERROR), 1u);
}

}  // namespace

namespace {

// The work object's configuration over the SDK's own store, with a hook
// after every text write; everything else passes straight through.
class CHookedConfig : public CConfigInterface {
public:
    // Keeps a reference to the inner configuration without owning it, so that one has to outlive
    // this object.
    CHookedConfig(CConfigInterface& inner, std::function<void(const char*)> afterSetString)
        : m_inner(inner), m_afterSetString(std::move(afterSetString)) {}

    r7sdk::IR7Config* GetInnerConfig() override { return m_inner.GetInnerConfig(); }
    int AddRef() override { return m_inner.AddRef(); }
    int CallFirstOperation(std::uintptr_t arg) override { return m_inner.CallFirstOperation(arg); }
    int CallSecondOperation(std::uintptr_t arg) override { return m_inner.CallSecondOperation(arg); }
    // Hands on the inner pointer without copying the text; the test below relies on this, as it
    // checks how long those very texts last.
    const char* GetString(const char* section, const char* entry, const char* defaultValue) override {
        return m_inner.GetString(section, entry, defaultValue);
    }
    int GetInt(const char* section, const char* entry, int defaultValue) override {
        return m_inner.GetInt(section, entry, defaultValue);
    }
    // The hook runs on the writing thread after the value is stored and before the call returns,
    // so it can hold up the stage between two writes.
    int SetString(const char* section, const char* entry, const char* value) override {
        const int rc = m_inner.SetString(section, entry, value);
        m_afterSetString(entry);
        return rc;
    }
    int SetInt(const char* section, const char* entry, int value) override {
        return m_inner.SetInt(section, entry, value);
    }
    std::intptr_t GetPtrValue(const char* section, const char* entry) override {
        return m_inner.GetPtrValue(section, entry);
    }
    int SetPtrValue(const char* section, const char* entry, std::intptr_t value) override {
        return m_inner.SetPtrValue(section, entry, value);
    }

private:
    CConfigInterface& m_inner;
    std::function<void(const char*)> m_afterSetString;
};

// The stream report mode writes "en_business_num" twice an element, while a
// host thread reads it through GetConfig and keeps every text it was given.
// Each write waits until the host has read once after it, so the host sees
// every value; none may have gone when the stage is over.
TEST_F(StartupFixture, HostKeepsTheTextsItReadWhileTheStreamModeRewritesThem) {
    // With three writes of "en_business_num" an element, 40 elements make 120 writes.
    constexpr int kElements = 40;
    std::string body = "[";
    for (int i = 0; i < kElements; ++i) {
        const std::string n = std::to_string(i);
        // Element 0 writes "eb0" from its field, then "text0" from its trans_config, then "eb0"
        // again through the stream mode. Neighbouring values differ throughout, also from one
        // element to the next, so every write can be told from the one before it.
        body += std::string(i == 0 ? "" : ",") + "{\"en_business_num\":\"eb" + n + "\",\"en_confirm_num\":\"ec" + n +
                "\",\"trans_config\":\"sh_binary_mode=1;trade_dll=t.dll;en_business_num=text" + n +
                "\",\"other_config\":\"\",\"other_config1\":\"\"}";
    }
    m_push.Answer(body + "]");

    // The real adapter replaces the fake configuration, since the lifetime of its texts is what is
    // tested.
    CAccessOrvoConfigImpl adapter;
    ASSERT_NE(adapter.GetInnerConfig(), nullptr);
    adapter.AddRef();
    std::mutex mutex;
    std::condition_variable cond;
    long lReads = 0;
    bool bDone = false;
    CHookedConfig config(adapter, [&](const char* szEntry) {
        // Writes of other entries must not wait.
        if (std::strcmp(szEntry, "en_business_num") != 0) return;
        std::unique_lock<std::mutex> lock(mutex);
        // A read that began after this write has ended.
        const long lTarget = lReads + 2;
        // With 10 reads done, the 11th may have begun before this write and still return the old
        // text, but the 12th begins after the 11th and so after the write. Hence the target of 12.
        // The time limit keeps a stalled reader from hanging the test; the missing value then
        // shows in the comparison at the end.
        cond.wait_for(lock, std::chrono::seconds(5), [&] { return lReads >= lTarget; });
    });
    // Has to precede GetConfig and the start of the host thread, which is to read from this
    // configuration.
    CAccessOrvoImplProbe::SetConfig(m_obj, &config);

    CConfigInterface* pHostView = m_obj.GetConfig();
    std::vector<std::pair<const char*, std::string>> kept;
    std::thread host([&] {
        for (;;) {
            // Called without the mutex, so that reads can overlap the writes of the stage.
            const char* sz = pHostView->GetString(kSection, "en_business_num", "");
            const std::string copy(sz);
            std::lock_guard<std::mutex> lock(mutex);
            // Keeps the pointer and a copy of its text whenever the address differs from the last
            // one kept. A store that put a new value at the old address would leave a gap here,
            // and the final comparison would fail.
            if (!copy.empty() && (kept.empty() || kept.back().first != sz)) kept.emplace_back(sz, copy);
            ++lReads;
            cond.notify_all();
            // bDone is read under the same mutex that guards its setting.
            if (bDone) return;
        }
    });
    const int rc = m_obj.GetTransParam();
    {
        std::lock_guard<std::mutex> lock(mutex);
        bDone = true;
    }
    // The thread uses the local configuration, mutex and list, so it must have ended before they
    // are inspected or destroyed.
    host.join();
    // The work object belongs to the fixture and outlives this test's local configuration, so it
    // gets the fixture's own one back.
    CAccessOrvoImplProbe::SetConfig(m_obj, &m_config);

    EXPECT_EQ(rc, 0);
    // The mode is chosen anew for every element, which gives one line each.
    EXPECT_EQ(Count("报盘启用上海流接口模式。", LOG_LEVEL_PROGRESS), size_t{kElements});
    std::vector<std::string> seen;
    for (const auto& k : kept) {
        // Reads through the old pointer again after all the writes: a text overwritten in place
        // would no longer match the copy made when it was read.
        EXPECT_EQ(std::string(k.first), k.second);
        // Drops neighbouring repeats, as the same value may have been read at more than one
        // address.
        if (seen.empty() || seen.back() != k.second) seen.push_back(k.second);
    }
    // Each element's three writes, the last two of them equal.
    std::vector<std::string> written;
    for (int i = 0; i < kElements; ++i) {
        written.push_back("eb" + std::to_string(i));
        written.push_back("text" + std::to_string(i));
        written.push_back("eb" + std::to_string(i));
    }
    EXPECT_EQ(seen, written);
    // The last write is the one that counts: "eb39" for 40 elements.
    EXPECT_STREQ(adapter.GetString(kSection, "en_business_num", ""), ("eb" + std::to_string(kElements - 1)).c_str());
}

}  // namespace
