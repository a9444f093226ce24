/*
 * Feeds texts of the form "key=value;" to the configuration text parser and compares its result
 * code, the entries it writes and the lines it logs. The table test runs on a wired work object
 * whose fake configuration records the writes in order, so repeated keys and the pairs stored
 * before a failure can be seen. A separate test passes a null for each argument in turn and checks
 * the refusal and the addresses in the log line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "support/HostCalls.h"
#include "tests/support/EmptyR7Connection.h"
#include "tests/support/Gbk.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/WiredWorkObjectTest.h"

namespace {

using orvo_test::CFakeConfig;
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
    const char* name;
    std::string text;
    // 0 for success, -2 for a key that is too long, -3 for a value that is too long. Parsing stops
    // at the failure, and the pairs already stored stay.
    int result;
    Pairs stored;  // in the order of the writes
};

std::vector<ParseCase> Cases() {
    // The longest key and the longest value that are accepted; the cases with one character more,
    // 256 and 2048, fail.
    const std::string key255(255, 'k');
    const std::string value2047(2047, 'v');
    // The first '=' splits a pair, so "a=x=y;" stores "x=y". The end of the text closes a value
    // but not a bare key: "b=2" is stored without its semicolon, "flag;" is stored with an empty
    // value, and "tail" at the end is dropped. Nothing is trimmed.
    return {
        {"TwoPairsWithFinalSemicolon", "a=1;b=2;", 0, {{"a", "1"}, {"b", "2"}}},
        {"TwoPairsWithoutFinalSemicolon", "a=1;b=2", 0, {{"a", "1"}, {"b", "2"}}},
        {"EqualsInsideValue", "a=x=y;", 0, {{"a", "x=y"}}},
        {"KeyWithoutValue", "flag;", 0, {{"flag", ""}}},
        {"EmptyValue", "a=;", 0, {{"a", ""}}},
        {"EmptyValueAtEnd", "a=", 0, {{"a", ""}}},
        {"LoneSemicolon", ";", 0, {{"", ""}}},
        {"EmptyKey", "=v;", 0, {{"", "v"}}},
        {"TrailingKeyDropped", "a=1;tail", 0, {{"a", "1"}}},
        {"EmptyText", "", 0, {}},
        {"SpacesKept", " a = 1 ;\tb\n=2", 0, {{" a ", " 1 "}, {"\tb\n", "2"}}},
        {"KeyGivenTwice", "a=1;a=2;", 0, {{"a", "1"}, {"a", "2"}}},
        {"Key255Stored", key255 + "=1;", 0, {{key255, "1"}}},
        {"Key256Fails", "a=1;" + key255 + "k=1;b=2;", -2, {{"a", "1"}}},
        {"Value2047Stored", "a=" + value2047 + ";", 0, {{"a", value2047}}},
        {"Value2048Fails", "a=1;b=" + value2047 + "v;c=3;", -3, {{"a", "1"}}},
        {"Value2048AtEndFails", "b=" + value2047 + "v", -3, {}},
        {"GbkBytesPassThrough",
         orvo_test::Utf8ToGbk("名=值;"),
         0,
         {{orvo_test::Utf8ToGbk("名"), orvo_test::Utf8ToGbk("值")}}},
    };
}

class ParseConfigTextTest : public orvo_test::CWiredWorkObjectTest<orvo_test::CEmptyR7Connection>,
                            public ::testing::WithParamInterface<ParseCase> {
protected:
    ParseConfigTextTest() : CWiredWorkObjectTest("chan") {}
};

TEST_P(ParseConfigTextTest, StoresPairsAsRead) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(m_obj.ParseConfigText("chan", c.text.c_str(), &m_config), c.result);

    Pairs stored;
    for (const CFakeConfig::Write& w : m_config.Writes()) {
        EXPECT_EQ(w.section, "chan");
        // 's' is a text write: "1" is stored as text too, not as an integer.
        EXPECT_EQ(w.kind, 's');
        stored.emplace_back(w.key, w.value);
    }
    // Compares the sequence of writes and not the final state, so "a=1;a=2;" must show up as two
    // writes.
    EXPECT_EQ(stored, c.stored);

    auto& host = orvo_test::RecordingHost::Instance();
    if (c.result == -2) {
        EXPECT_EQ(host.CountLogs("解析key错误，缓存溢出，返回值:-2 !", LOG_LEVEL_ERROR), 1u);
    } else if (c.result == -3) {
        EXPECT_EQ(host.CountLogs("解析value错误，缓存溢出，返回值:-3 !", LOG_LEVEL_ERROR), 1u);
    } else {
        EXPECT_TRUE(host.Logs().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseConfigTextTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The work object has no configuration attached here; the three calls must be refused on their
// arguments alone and write nothing.
TEST(ParseConfigTextArgs, NullArgumentsRefusedWithTheirAddresses) {
    orvo_test::InstallRecordingLog();
    CAccessOrvoImpl obj;
    CFakeConfig config;
    const char* data = "a=1;";
    EXPECT_EQ(obj.ParseConfigText(nullptr, data, &config), -1);
    EXPECT_EQ(obj.ParseConfigText("chan", nullptr, &config), -1);
    EXPECT_EQ(obj.ParseConfigText("chan", data, nullptr), -1);
    EXPECT_TRUE(config.Writes().empty());

    const auto logs = orvo_test::RecordingHost::Instance().Logs();
    ASSERT_EQ(logs.size(), 3u);
    char expected[160];
    // The line prints addresses with %x, which takes an unsigned int, so the expected text passes
    // its pointers through PtrLogArg as well.
    std::snprintf(expected, sizeof(expected), "解析配置错误，输入参数错误 pSection[0x%x] pData[0x%x] pConfig[0x%x] !",
                  0u, PtrLogArg(data), PtrLogArg(&config));
    EXPECT_EQ(logs[0].level, LOG_LEVEL_ERROR);
    EXPECT_EQ(logs[0].text, expected);
    EXPECT_THAT(logs[1].text, ::testing::HasSubstr("pData[0x0]"));
    EXPECT_THAT(logs[2].text, ::testing::HasSubstr("pConfig[0x0] !"));
    CAccessOrvoImplProbe::Detach(obj);
}

}  // namespace
