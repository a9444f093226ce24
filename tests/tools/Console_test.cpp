// What reaches the terminal: passwords masked, GBK converted, control bytes
// escaped, whole lines only.
#include "tools/host/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tools/host/PasswordMask.h"
#include "tools/host/TextCodec.h"

namespace {

using namespace orvo_host;

// The whole text is compared, so whatever lies outside a masked value has to come through
// unchanged, the spaces around a colon included. A numeric value such as 123 stays, and so does
// op_password where it is a value and not a member name. In the third case neither the escaped
// quote nor the escaped backslash ends the value early. A value with no closing quote is masked to
// the end of the text and gets a quote after the stars.
TEST(HostPasswordMask, MembersNamingAPasswordLoseTheirValue) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"op_password":"s3cret","operator_no":"op1"})", R"({"op_password":"******","operator_no":"op1"})"},
        {R"([{"init_date":20270101,"password_new":"new-pw","hwnd":0}])",
         R"([{"init_date":20270101,"password_new":"******","hwnd":0}])"},
        {R"({"op_password" : "a\"b\\","x":"op_password"})", R"({"op_password" : "******","x":"op_password"})"},
        {R"({"OP_PASSWORD":"x","op_password":"y"})", R"({"OP_PASSWORD":"******","op_password":"******"})"},
        {R"({"op_password":123})", R"({"op_password":123})"},
        {R"({"operator_no":"password"})", R"({"operator_no":"password"})"},
        {R"(Func:220132,Partion:,Service:qvbroker.pbs, Dataid:0, SendMsg:{"op_password":"pw","op_station":"s"})",
         R"(Func:220132,Partion:,Service:qvbroker.pbs, Dataid:0, SendMsg:{"op_password":"******","op_station":"s"})"},
        {R"({"op_password":"never ends)", R"({"op_password":"******")"},
        {R"(no json at all)", R"(no json at all)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPasswordMembers(c.in), c.out) << c.in;
    }
}

// Here the value itself is searched for, whatever surrounds it, and each occurrence is replaced.
// The eight bytes of hunter22 are long enough to mask, the three of 123 are not.
TEST(HostPasswordMask, TheOperatorSecretIsMaskedWhereverItShows) {
    EXPECT_EQ(MaskSecret("pw=hunter22 and hunter22", "hunter22"), "pw=****** and ******");
    EXPECT_EQ(MaskSecret("nothing here", "hunter22"), "nothing here");
    // Too short to mask without blanking ordinary text.
    EXPECT_EQ(MaskSecret("code 123", "123"), "code 123");
    // The name check ignores case and accepts password as part of a longer name, but not the
    // shortened passwd.
    EXPECT_TRUE(IsPasswordKey("Password_New"));
    EXPECT_FALSE(IsPasswordKey("passwd"));
}

TEST(HostTextCodec, ConvertsBetweenGbkAndUtf8) {
    std::string gbk;
    // The assertion stops the test on failure, because the next checks read what this call put
    // into gbk.
    ASSERT_TRUE(Utf8ToGbk("主推连接", &gbk));
    // Each of the four characters takes two bytes in GBK, eight in all.
    EXPECT_EQ(gbk, "\xd6\xf7\xcd\xc6\xc1\xac\xbd\xd3");
    EXPECT_EQ(GbkToUtf8(gbk), "主推连接");
    EXPECT_EQ(GbkToUtf8("plain"), "plain");
    // A broken byte shows as '?', the rest still converts.
    EXPECT_EQ(GbkToUtf8("\xd6\xf7\xff"
                        "ok"),
              "主?ok");
    // A lead byte with nothing after it becomes one '?', without reading past the end of the
    // input.
    EXPECT_EQ(GbkToUtf8("end\xd6"), "end?");
    // Not every character has a GBK form; the host refuses rather than mangles.
    EXPECT_FALSE(Utf8ToGbk("smile \xf0\x9f\x98\x80", &gbk));
    // This input fails for another reason than the one above: 0xff is not UTF-8 at all, so there
    // is no character to convert.
    EXPECT_FALSE(Utf8ToGbk("bad \xff", &gbk));
}

TEST(HostTextCodec, ConvertsFromManyThreadsAtOnce) {
    // The plug-in logs from its own threads, the SDK's and the host's.
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed. The elements are int because
    // vector<bool> may pack neighbours into one byte, and writes from two threads would then race.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                std::string gbk;
                // No two threads share a text: thread 3 uses the numbers 3000 to 3199, thread 4
                // starts at 4000. Conversion state shared between threads would therefore show up
                // as a wrong round trip.
                std::string text = "轮询" + std::to_string(t * 1000 + i);
                if (!Utf8ToGbk(text, &gbk) || GbkToUtf8(gbk) != text) ++wrong[t];
            }
        });
    }
    // The counts may be read only after every thread has been joined.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// A channel file saved in a legacy code page must be told apart from one
// whose character GBK lacks.
TEST(HostTextCodec, TellsWellFormedUtf8FromOtherBytes) {
    // The refused rows include bytes that follow the lead and continuation pattern but break
    // another rule. Both c0 af and e0 80 af spell '/' (0x2f) in more bytes than it needs, ed a0 80
    // is U+D800, and f4 90 80 80 is U+110000, one past the highest code point that f4 8f bf bf
    // encodes.
    const struct {
        const char* name;
        std::string text;
        bool bUtf8;
    } cases[] = {
        {"empty", "", true},
        {"ascii with controls", "a\tb\x01", true},
        {"two-byte form", "\xc3\xa9", true},
        {"three-byte form", "深圳", true},
        {"four-byte form", "\xf0\x9f\x98\x80", true},
        {"highest code point", "\xf4\x8f\xbf\xbf", true},
        {"the replacement character itself", "a\xef\xbf\xbd", true},
        {"the same text in GBK", "\xc9\xee\xdb\xda", false},
        {"stray continuation byte", "a\x80", false},
        {"lead byte cut at the end", "ok\xe6\xb7", false},
        {"lead byte followed by ascii", "\xe6z\xb7", false},
        {"overlong slash", "\xc0\xaf", false},
        {"overlong three-byte", "\xe0\x80\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", false},
        {"0xff", "\xff", false},
    };
    for (const auto& c : cases) {
        // The name is printed on failure because many of the texts are not readable themselves.
        EXPECT_EQ(IsWellFormedUtf8(c.text), c.bUtf8) << c.name;
    }
}

// Captures what the console would print. The console is one shared instance, so whatever a test
// sets on it has to be undone before the next test.
class HostConsole : public ::testing::Test {
protected:
    void SetUp() override {
        CConsole::Instance().SetWriter([this](const std::string& line) { m_lines.push_back(line); });
    }
    void TearDown() override {
        // The writer holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        CConsole::Instance().SetWriter(nullptr);
        // Otherwise hunter22 would stay masked in later tests of the same process.
        CConsole::Instance().SetSecrets({});
    }
    std::vector<std::string> m_lines;
};

TEST_F(HostConsole, SplitsLinesDropsTheFinalFeedAndEscapesControlBytes) {
    // The text has two line feeds but gives two lines, not three, because the last feed only ends
    // the second line. The prefix is repeated on each line.
    CConsole::Instance().Line("[log progress]", "first\nsecond\x01\n");
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_EQ(m_lines[0], "[log progress] first");
    EXPECT_EQ(m_lines[1], "[log progress] second\\x01");
    m_lines.clear();
    // Empty text still prints one line, and an empty prefix adds no space before it.
    CConsole::Instance().Line("", "");
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0], "");
}

TEST_F(HostConsole, MasksSecretsAndPasswordMembersInEveryLine) {
    CConsole::Instance().SetSecrets({"hunter22"});
    // Two rules meet in this line: whatever is hidden because of its member name, hunter22 because
    // it was registered as a secret.
    CConsole::Instance().Line("[trace]", R"(SendMsg:{"op_password":"whatever"} and hunter22)");
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0], R"([trace] SendMsg:{"op_password":"******"} and ******)");
}

TEST(HostPrintableText, KeepsUtf8AndTabsEscapesTheRest) {
    EXPECT_EQ(PrintableText("a\tb"), "a\tb");
    EXPECT_EQ(PrintableText("轮询"), "轮询");
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold only x.
    EXPECT_EQ(PrintableText(std::string("x\0y", 3)), "x\\x00y");
    EXPECT_EQ(PrintableText("\xd6\xf7"), "\\xd6\\xf7");  // GBK bytes are not UTF-8
    // Only the escape byte is rewritten. Without it the rest is ordinary text, so a message cannot
    // change the terminal's colour.
    EXPECT_EQ(PrintableText("\x1b[31m"), "\\x1b[31m");
}

}  // namespace
