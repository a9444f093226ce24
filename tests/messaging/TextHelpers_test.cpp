// The converters run over the Windows code-page stand-in: the local code
// page is GBK, and unmappable or malformed input is replaced, not reported.
#include "messaging/TextHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WinCodePage.h"
#include "support/Gbk.h"

namespace {

// Shows bytes as hex so a failed comparison says which bytes differ.
std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned char because a signed 0xD6 would be negative and shift to an
    // index outside kDigits. As unsigned, it gives 0xD and 0x6, shown as "D6".
    for (unsigned char c : s) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0xF]);
    }
    return out;
}

// One text in both encodings, each NUL-terminated. Every row is run in both directions, so it must
// convert without loss either way.
struct PairCase {
    const char* szName;
    const char* szGbk;
    const char* szUtf8;
};

class GbkUtf8PairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(GbkUtf8PairTest, AnsiToUtf8) { EXPECT_EQ(Hex(AnsiToUtf8(GetParam().szGbk)), Hex(GetParam().szUtf8)); }

// Utf8ToAnsi and Utf8ToAnsiStr must give the same bytes for the same text.
TEST_P(GbkUtf8PairTest, Utf8ToAnsi) {
    EXPECT_EQ(Hex(Utf8ToAnsi(GetParam().szUtf8)), Hex(GetParam().szGbk));
    EXPECT_EQ(Hex(Utf8ToAnsiStr(GetParam().szUtf8)), Hex(GetParam().szGbk));
}

TEST_P(GbkUtf8PairTest, AnsiToUtf8ExLeavesTheErrorAlone) {
    // The error has to be 0 on entry, because a non-zero one makes AnsiToUtf8Ex return an empty
    // string.
    int iErr = 0;
    EXPECT_EQ(Hex(AnsiToUtf8Ex(GetParam().szGbk, &iErr)), Hex(GetParam().szUtf8));
    EXPECT_EQ(iErr, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkUtf8PairTest,
                         ::testing::Values(PairCase{"Empty", "", ""}, PairCase{"Ascii", "abc 123 ~!", "abc 123 ~!"},
                                           PairCase{"OneChar", "\xD6\xD0", "\xE4\xB8\xAD"},
                                           PairCase{"CharBetweenAscii", "a\xD6\xD0z", "a\xE4\xB8\xADz"},
                                           // "主推" and "轮询"
                                           PairCase{"PushWord", "\xD6\xF7\xCD\xC6", "\xE4\xB8\xBB\xE6\x8E\xA8"},
                                           PairCase{"PollWord", "\xC2\xD6\xD1\xAF", "\xE8\xBD\xAE\xE8\xAF\xA2"}),
                         [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.szName); });

// Repeats a mixed Chinese and ASCII phrase 200 times, so the result is far longer than in the pair
// cases and a fixed-size buffer or a wrong length would show.
TEST(TextConvertTest, LongChineseTextRoundTrips) {
    std::string strUtf8;
    for (int i = 0; i < 200; ++i) {
        strUtf8 += "交易通道 trans_name=报盘参数；";
    }
    const std::string strGbk = orvo_test::Utf8ToGbk(strUtf8);
    // Guards the test itself: if the helper handed the text back unchanged, the two comparisons
    // below would prove nothing about GBK.
    ASSERT_NE(strGbk, strUtf8);
    EXPECT_EQ(Utf8ToAnsi(strUtf8.c_str()), strGbk);
    EXPECT_EQ(AnsiToUtf8(strGbk.c_str()), strUtf8);
}

TEST(TextConvertTest, WideForms) {
    int iErr = 0;
    // The literal is split before "a" because a hex escape takes in every hex digit that follows,
    // so "\xD0a" would be read as one oversized escape. The other split literals in these tests
    // are split for the same reason.
    EXPECT_EQ(AnsiToWide("\xD6\xD0"
                         "a",
                         &iErr),
              u"\u4E2Da");
    EXPECT_EQ(Utf8ToWide("\xE4\xB8\xAD"
                         "a"),
              u"\u4E2Da");
    EXPECT_EQ(Hex(WideToUtf8(u"\u4E2Da", &iErr)), Hex("\xE4\xB8\xAD"
                                                      "a"));
    EXPECT_EQ(Hex(WideToAnsi(u"\u4E2Da")), Hex("\xD6\xD0"
                                               "a"));
    // A surrogate pair becomes one four-byte form.
    EXPECT_EQ(Hex(WideToUtf8(u"\U0001F600", &iErr)), Hex("\xF0\x9F\x98\x80"));
    // The way back: one four-byte form becomes two UTF-16 units, the surrogate pair.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
    // The same iErr went through every call above that takes one, so a single check shows that
    // none of them set it.
    EXPECT_EQ(iErr, 0);
}

TEST(TextConvertTest, CharacterGbkLacksBecomesTheDefaultCharacter) {
    // U+0E01 (Thai) has no GBK form.
    EXPECT_EQ(Hex(Utf8ToAnsi("a\xE0\xB8\x81"
                             "b")),
              Hex("a?b"));
    EXPECT_EQ(Hex(WideToAnsi(u"a\u0E01b")), Hex("a?b"));
    // The three bytes of the unmappable character become a single "?", not one for each byte, and
    // the characters on both sides keep their two GBK bytes.
    EXPECT_EQ(Hex(Utf8ToAnsi("\xE4\xB8\xAD\xE0\xB8\x81\xE4\xB8\xAD")), Hex("\xD6\xD0?\xD6\xD0"));
}

TEST(TextConvertTest, MalformedUtf8BecomesTheReplacementCharacter) {
    // 0xFF can never occur in UTF-8, so it alone is replaced by U+FFFD and the "b" after it is
    // still read as a character.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              u"a\uFFFDb");
    // ...which GBK lacks in turn; the text around it survives.
    const std::string strGbk = Utf8ToAnsi(
        "a\xFF"
        "b");
    // Only the size and the outer letters are checked, so the byte that stands in for U+FFFD is
    // left open.
    ASSERT_EQ(strGbk.size(), 3u) << Hex(strGbk);
    EXPECT_EQ(strGbk.front(), 'a');
    EXPECT_EQ(strGbk.back(), 'b');
}

TEST(TextConvertTest, NonZeroErrorOnEntryGivesAnEmptyResult) {
    // Any non-zero value on entry counts as an earlier failure: even plain "abc" then converts to
    // nothing, and the caller's 5 is kept.
    int iErr = 5;
    EXPECT_EQ(AnsiToUtf8Ex("abc", &iErr), "");
    EXPECT_EQ(AnsiToUtf8Ex("\xD6\xD0", &iErr), "");
    EXPECT_EQ(iErr, 5);  // nothing failed, so nothing wrote it
}

TEST(TextConvertTest, NullTextIsEmptyAndSetsTheErrorWhereThereIsOne) {
    int iErr = 0;
    EXPECT_EQ(AnsiToWide(nullptr, &iErr), u"");
    EXPECT_NE(iErr, 0);
    // The reported error is the thread's last error, so it is compared at once, before another
    // call can change it. The cast matches the unsigned type of GetLastError.
    EXPECT_EQ(static_cast<unsigned long>(iErr), GetLastError());

    // Reset before each call, since a leftover error would give an empty result by itself and hide
    // whether the null text was noticed.
    iErr = 0;
    EXPECT_EQ(WideToUtf8(nullptr, &iErr), "");
    EXPECT_NE(iErr, 0);

    iErr = 0;
    EXPECT_EQ(AnsiToUtf8Ex(nullptr, &iErr), "");
    EXPECT_NE(iErr, 0);

    // These forms have no error parameter, so an empty result is all the caller sees, the same as
    // for empty input.
    EXPECT_EQ(AnsiToUtf8(nullptr), "");
    EXPECT_EQ(Utf8ToWide(nullptr), u"");
    EXPECT_EQ(WideToAnsi(nullptr), "");
    EXPECT_EQ(Utf8ToAnsi(nullptr), "");
}

TEST(TextConvertTest, ConvertsOnManyThreadsAtOnce) {
    std::vector<std::thread> vThreads;
    // Each thread adds only to its own element, so the counts need no lock. They are read after
    // all threads are joined.
    std::vector<int> vBad(4, 0);
    for (int t = 0; t < 4; ++t) {
        vThreads.emplace_back([t, &vBad] {
            for (int i = 0; i < 500; ++i) {
                int iErr = 0;
                if (AnsiToUtf8Ex("\xD6\xD0", &iErr) != "\xE4\xB8\xAD" || iErr != 0) {
                    ++vBad[t];
                }
                if (Utf8ToAnsi("\xE4\xB8\xAD") != "\xD6\xD0") {
                    ++vBad[t];
                }
                // A failure on one thread must not show as another thread's error.
                if (t == 0) {
                    // Thread 0 forces a failure in every round while the others convert valid
                    // text. If the error state were shared, their iErr checks could pick it up.
                    iErr = 0;
                    AnsiToWide(nullptr, &iErr);
                    if (iErr == 0) {
                        ++vBad[t];
                    }
                }
            }
        });
    }
    for (auto& th : vThreads) {
        th.join();
    }
    EXPECT_EQ(vBad, std::vector<int>(4, 0));
}

// The bytes are held in a std::string so that a case can contain a NUL. Rows with an embedded NUL
// use the s suffix, which keeps the full literal length where a plain literal would be cut at the
// NUL.
struct Utf8Case {
    const char* szName;
    std::string strBytes;
    unsigned int uLen;  // 0: up to the NUL
    bool bExpected;
};

class IsUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsUtf8Test, Classifies) {
    const Utf8Case& c = GetParam();
    // With uLen 0 the end is found from the terminator, which is why c_str() is passed. Otherwise
    // exactly uLen bytes are judged, whatever they are.
    EXPECT_EQ(IsUtf8(c.strBytes.c_str(), c.uLen), c.bExpected) << Hex(c.strBytes) << " len " << c.uLen;
}

using namespace std::string_literals;

// The rows pin down that true needs at least one multi-byte character, so empty and pure ASCII
// text give false. Each lead byte must be followed by exactly as many continuation bytes as it
// announces: E4 B8 AD passes, E4 B8 is cut short, and E4 B8 AD B8 has one too many. Only this
// structure is judged, not whether the code point is valid.
INSTANTIATE_TEST_SUITE_P(
    Bytes, IsUtf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", 0, false}, Utf8Case{"Ascii", "abc", 0, false}, Utf8Case{"AsciiDel", "\x7F", 0, false},
        Utf8Case{"ThreeByteChar", "\xE4\xB8\xAD", 0, true},
        Utf8Case{"CharBetweenAscii",
                 "a\xE4\xB8\xAD"
                 "b",
                 0, true},
        Utf8Case{"GbkChar", "\xD6\xD0", 0, false}, Utf8Case{"CutThreeByteChar", "\xE4\xB8", 0, false},
        Utf8Case{"TwoByteChar", "\xC3\xA9", 0, true}, Utf8Case{"LoneLead", "\xC3", 0, false},
        Utf8Case{"LoneContinuation", "\x80", 0, false}, Utf8Case{"ContinuationAfterAscii", "a\xBF", 0, false},
        Utf8Case{"ExtraContinuation", "\xE4\xB8\xAD\xB8", 0, false},
        Utf8Case{"OverlongNul", "\xC0\x80", 0, true},    // overlong forms pass
        Utf8Case{"Surrogate", "\xED\xA0\x80", 0, true},  // so do surrogates
        Utf8Case{"FourByteChar", "\xF0\x9F\x98\x80", 0, true},
        Utf8Case{"HighestFourByteLead", "\xF7\xBF\xBF\xBF", 0, true},
        Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", 0, true},
        Utf8Case{"CutFiveByteForm", "\xF8\x88\x80\x80", 0, false},
        Utf8Case{"SixByteForm", "\xFC\x84\x80\x80\x80\x80", 0, true},
        Utf8Case{"HighestSixByteLead", "\xFD\xBF\xBF\xBF\xBF\xBF", 0, true}, Utf8Case{"LoneFE", "\xFE", 0, false},
        Utf8Case{"LoneFF", "\xFF", 0, false},
        // Not even as leads of a full six-byte form.
        Utf8Case{"FEAsSixByteLead", "\xFE\x80\x80\x80\x80\x80", 0, false},
        Utf8Case{"FFAsSixByteLead", "\xFF\xBF\xBF\xBF\xBF\xBF", 0, false},
        Utf8Case{"FEAfterChar", "\xE4\xB8\xAD\xFE", 0, false}, Utf8Case{"FFAfterChar", "\xE4\xB8\xAD\xFF", 0, false},
        // An explicit length stops early or takes a NUL in.
        Utf8Case{"LengthStopsBeforeFF", "\xE4\xB8\xAD\xFF", 3, true},
        Utf8Case{"LengthCutsChar", "\xE4\xB8\xAD", 2, false}, Utf8Case{"LengthTakesNulIn", "\xE4\xB8\xAD\0a"s, 5, true},
        Utf8Case{"AsciiAndNulInLength", "abc\0"s, 4, false}, Utf8Case{"NulInsideChar", "\xE4\xB8\0\xAD"s, 4, false},
        Utf8Case{"NulBeforeChar", "\0\xE4\xB8\xAD"s, 4, true}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.szName); });

TEST(IsUtf8NullTest, NullIsNotUtf8) { EXPECT_FALSE(IsUtf8(nullptr, 0)); }

struct TrimCase {
    const char* szName;
    const char* szIn;
    const char* szOut;
};

class TrimSpaceTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpaceTest, TrimsInPlace) {
    char buf[64];
    // Filling the buffer with Z leaves no stray zero after the text, so a result without its own
    // terminator would show extra characters. Inputs must fit in 64 bytes with their NUL.
    std::memset(buf, 'Z', sizeof(buf));
    std::strcpy(buf, GetParam().szIn);
    // The same pointer must come back even when leading spaces are cut, so the text is moved to
    // the front of the buffer: "  a b  " becomes "a b" starting at buf.
    EXPECT_EQ(TrimSpace(buf), buf);
    EXPECT_STREQ(buf, GetParam().szOut) << "from [" << GetParam().szIn << "]";
}

// Only the space character is trimmed. A tab, CR or LF stops the trimming, so " \t " keeps its tab
// and "a\n " loses just the last space.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimSpaceTest,
    ::testing::Values(TrimCase{"BothSidesInnerKept", "  a b  ", "a b"}, TrimCase{"SpacesOnly", "   ", ""},
                      TrimCase{"OneSpace", " ", ""}, TrimCase{"TabNotTrimmed", "\ta ", "\ta"},
                      TrimCase{"Empty", "", ""}, TrimCase{"NothingToTrim", "abc", "abc"},
                      TrimCase{"LeadingSpaces", "   abc", "abc"}, TrimCase{"TrailingSpaces", "abc   ", "abc"},
                      TrimCase{"OneChar", "x", "x"}, TrimCase{"SpaceBeforeOneChar", " x", "x"},
                      TrimCase{"NewlineKept", "a\n ", "a\n"}, TrimCase{"TabBetweenSpaces", " \t ", "\t"},
                      TrimCase{"CrLfKept", "\r\n", "\r\n"}, TrimCase{"ListInnerSpaceKept", " 001, 002 ", "001, 002"}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.szName); });

TEST(TrimSpaceNullTest, NullIsReturnedUnchanged) { EXPECT_EQ(TrimSpace(nullptr), nullptr); }

}  // namespace
