#include "win32/WinCodePage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Converts as the plug-in's converters do: ask for the length, then convert
// into a buffer of exactly that length. The input is copied into a heap
// block of its own size, so a read past it shows under ASan.
std::u16string ToWide(unsigned int cp, const std::string& in, bool bWithNul) {
    std::vector<char> src(in.begin(), in.end());
    if (bWithNul) {
        src.push_back('\0');
    }
    const int srcLen = bWithNul ? -1 : static_cast<int>(src.size());
    const int n = MultiByteToWideChar(cp, 0, src.data(), srcLen, nullptr, 0);
    EXPECT_GT(n, 0) << "error " << GetLastError();
    if (n <= 0) {
        return u"<failed>";
    }
    std::vector<char16_t> dst(n);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, src.data(), srcLen, dst.data(), n), n);
    return std::u16string(dst.begin(), dst.end());
}

std::string ToNarrow(unsigned int cp, const std::u16string& in, bool bWithNul) {
    std::vector<char16_t> src(in.begin(), in.end());
    if (bWithNul) {
        src.push_back(u'\0');
    }
    const int srcLen = bWithNul ? -1 : static_cast<int>(src.size());
    const int n = WideCharToMultiByte(cp, 0, src.data(), srcLen, nullptr, 0, nullptr, nullptr);
    EXPECT_GT(n, 0) << "error " << GetLastError();
    if (n <= 0) {
        return "<failed>";
    }
    std::vector<char> dst(n);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, src.data(), srcLen, dst.data(), n, nullptr, nullptr), n);
    return std::string(dst.begin(), dst.end());
}

struct PairCase {
    const char* szName;
    unsigned int cp;
    std::string bytes;
    std::u16string wide;
};

// Texts that convert both ways unchanged.
const PairCase kPairs[] = {
    {"utf8 zhong", CP_UTF8, "\xE4\xB8\xAD", u"\u4E2D"},
    {"gbk zhong", CP_ACP, "\xD6\xD0", u"\u4E2D"},
    {"utf8 ascii", CP_UTF8, "abc 123", u"abc 123"},
    {"gbk ascii", CP_ACP, "abc 123", u"abc 123"},
    {"utf8 mixed", CP_UTF8, "\xE4\xB8\xAD\xE6\x96\x87:x\xC3\xA9", u"\u4E2D\u6587:x\u00E9"},
    {"gbk mixed", CP_ACP, "\xD6\xD0\xCE\xC4:x", u"\u4E2D\u6587:x"},
    {"utf8 two-byte", CP_UTF8, "\xC2\xA9", u"\u00A9"},
    {"utf8 beyond BMP", CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"utf8 highest", CP_UTF8, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"utf8 inner NUL", CP_UTF8, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(WinCodePageTest, ConvertsBothWays) {
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(ToWide(c.cp, c.bytes, false), c.wide);
        EXPECT_EQ(ToNarrow(c.cp, c.wide, false), c.bytes);
    }
}

TEST(WinCodePageTest, LengthIncludesTheNulOnlyForMinusOne) {
    const char* szGbk =
        "\xD6\xD0"
        "a";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, szGbk, -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, szGbk, 3, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD", -1, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u4E2D", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", 1, nullptr, 0, nullptr, nullptr), 2);

    // With -1 the NUL is converted too and ends the output.
    EXPECT_EQ(ToWide(CP_ACP, "\xD6\xD0", true), std::u16string(u"\u4E2D\0", 2));
    EXPECT_EQ(ToNarrow(CP_UTF8, u"\u4E2D", true), std::string("\xE4\xB8\xAD\0", 4));
}

TEST(WinCodePageTest, TooSmallBufferFailsAndWritesNothingBeyondIt) {
    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wide[3], u'x');

    char narrow[4] = {'x', 'x', 'x', 'x'};
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", -1, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(narrow[2], 'x');

    // A larger buffer takes the text and no more.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", -1, narrow, 4, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(narrow, 3), std::string("\xD6\xD0\0", 3));
    EXPECT_EQ(narrow[3], 'x');
}

TEST(WinCodePageTest, BadArgumentsFailWithInvalidParameter) {
    char16_t wide[8];
    char narrow[8];
    int used = 0;
    const struct {
        const char* szName;
        std::function<int()> call;
    } cases[] = {
        {"mb null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8); }},
        {"mb zero length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8); }},
        {"mb length below -1", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", -2, wide, 8); }},
        {"mb negative output size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, -1); }},
        {"mb null output with size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 8); }},
        {"mb unknown code page", [&] { return MultiByteToWideChar(1252, 0, "a", -1, wide, 8); }},
        {"wc null input", [&] { return WideCharToMultiByte(CP_ACP, 0, nullptr, -1, narrow, 8, nullptr, nullptr); }},
        {"wc zero length", [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 0, narrow, 8, nullptr, nullptr); }},
        {"wc negative output size",
         [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", -1, narrow, -3, nullptr, nullptr); }},
        {"wc null output with size",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, nullptr, 8, nullptr, nullptr); }},
        {"wc unknown code page", [&] { return WideCharToMultiByte(437, 0, u"a", -1, narrow, 8, nullptr, nullptr); }},
        {"wc utf8 with default char",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 8, "?", nullptr); }},
        {"wc utf8 asking for default use",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 8, nullptr, &used); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(WinCodePageTest, CharacterGbkLacksBecomesTheDefaultWithoutError) {
    const struct {
        const char* szName;
        std::u16string wide;
        std::string gbk;
    } cases[] = {
        {"hangul", u"a\uD55Cb", "a?b"},
        {"beyond BMP, one mark", u"\U0001F600!", "?!"},
        {"lone high surrogate",
         std::u16string(u"\xD800"
                        u"A",
                        2),
         "?A"},
        {"lone low surrogate", std::u16string(u"A\xDC00", 2), "A?"},
        {"high surrogate at the end", std::u16string(u"\u4E2D\xDBFF", 2), "\xD6\xD0?"},
        {"two high surrogates", std::u16string(u"\xD800\xD800", 2), "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        SetLastError(0);
        EXPECT_EQ(ToNarrow(CP_ACP, c.wide, false), c.gbk);
        EXPECT_EQ(GetLastError(), 0u);
    }

    int used = -1;
    char out[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"x\uD55C", 2, out, 8, "#", &used), 2);
    EXPECT_EQ(std::string(out, 2), "x#");
    EXPECT_EQ(used, 1);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", 1, out, 8, nullptr, &used), 2);
    EXPECT_EQ(used, 0);
}

TEST(WinCodePageTest, LoneSurrogateToUtf8BecomesReplacement) {
    EXPECT_EQ(ToNarrow(CP_UTF8,
                       std::u16string(u"\xD800"
                                      u"A",
                                      2),
                       false),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string(u"A\xDFFF", 2), false), "A\xEF\xBF\xBD");
    EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string(u"\xDE00\xD83D", 2), false), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WinCodePageTest, MalformedUtf8BecomesReplacementWithoutError) {
    const std::u16string R(1, u'\uFFFD');
    const struct {
        const char* szName;
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"stray continuation", "\x80", R},
        {"invalid byte",
         "a\xFF"
         "b",
         u"a" + R + u"b"},
        {"cut short at the end", "\xE4\xB8", R},
        {"cut short before ascii",
         "\xE4\xB8"
         "A",
         R + u"A"},
        {"four bytes cut short", "a\xF0\x9F\x98", u"a" + R},
        {"overlong two bytes", "\xC0\x80", R + R},
        {"overlong three bytes", "\xE0\x80\xAF", R + R + R},
        {"encoded surrogate", "\xED\xA0\x80", R + R + R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"lead then lead", "\xC3\xE4\xB8\xAD", R + u"\u4E2D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        SetLastError(0);
        EXPECT_EQ(ToWide(CP_UTF8, c.utf8, false), c.wide);
        EXPECT_EQ(ToWide(CP_UTF8, c.utf8, true), c.wide + std::u16string(1, u'\0'));
        EXPECT_EQ(GetLastError(), 0u);
    }
}

TEST(WinCodePageTest, MalformedGbkBecomesMarkWithoutOverreading) {
    const struct {
        const char* szName;
        std::string gbk;
        std::u16string wide;
    } cases[] = {
        {"lead byte cut short", "\xD6", u"?"},
        {"text then lead cut short", "a\xD6\xD0\xD6", u"a\u4E2D?"},
        {"lead before ascii", "\x81 x", u"? x"},
        {"byte outside GBK",
         "\xFF"
         "a",
         u"?a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        SetLastError(0);
        EXPECT_EQ(ToWide(CP_ACP, c.gbk, false), c.wide);
        // With -1 the NUL after a dangling lead byte still ends the text.
        EXPECT_EQ(ToWide(CP_ACP, c.gbk, true), c.wide + std::u16string(1, u'\0'));
        EXPECT_EQ(GetLastError(), 0u);
    }
}

TEST(WinCodePageTest, LastErrorIsPerThread) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    unsigned long ulSeen = 1;
    std::thread other([&] {
        ulSeen = GetLastError();
        SetLastError(ERROR_INVALID_PARAMETER);
    });
    other.join();
    EXPECT_EQ(ulSeen, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(WinCodePageTest, ThreadsConvertAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bad, t] {
            for (int i = 0; i < 200; ++i) {
                char16_t wide[8] = {};
                char gbk[8] = {};
                if (MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD", -1, wide, 8) != 2 ||
                    WideCharToMultiByte(CP_ACP, 0, wide, -1, gbk, 8, nullptr, nullptr) != 3 ||
                    std::string(gbk) != "\xD6\xD0") {
                    ++bad[t];
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
