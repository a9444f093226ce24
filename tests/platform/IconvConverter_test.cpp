// The one converter the code-page stand-in, the tools and the tests share:
// what it does with text that does not convert, and many threads at once.
#include "win32/IconvConverter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvo_win32::CIconvConverter;

struct ConvertCase {
    const char* name;
    CIconvConverter& (*converter)();
    std::string in;
    std::string substituted;  // with bSubstitute
    bool bConvertsWhole;      // without it
};

TEST(IconvConverter, SubstitutesOrGivesUpAtWhatDoesNotConvert) {
    const ConvertCase cases[] = {
        {"GBK to UTF-8", orvo_win32::GbkToUtf8Converter, "A\xD6\xD0", "A中", true},
        {"an empty text", orvo_win32::GbkToUtf8Converter, "", "", true},
        {"a GBK lead byte before no trail byte", orvo_win32::GbkToUtf8Converter, "\x81 x", "? x", false},
        {"a GBK lead byte cut short at the end", orvo_win32::GbkToUtf8Converter, "A\xD6", "A?", false},
        {"UTF-8 to GBK", orvo_win32::Utf8ToGbkConverter, "深圳", "\xC9\xEE\xDB\xDA", true},
        {"a character GBK lacks, byte by byte", orvo_win32::Utf8ToGbkConverter, "a\xF0\x9F\x98\x80z", "a????z", false},
        {"malformed UTF-8", orvo_win32::Utf8ToGbkConverter, "\xC3(", "?(", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "untouched";
        ASSERT_TRUE(c.converter().Convert(c.in, true, &out));
        EXPECT_EQ(out, c.substituted);
        out = "untouched";
        EXPECT_EQ(c.converter().Convert(c.in, false, &out), c.bConvertsWhole);
        EXPECT_EQ(out, c.bConvertsWhole ? c.substituted : "untouched");
    }
}

// A shift state or a half-done sequence left by one conversion must not
// leak into the next, whichever thread runs it.
TEST(IconvConverter, ManyThreadsConvertAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 500; ++i) {
                std::string utf8;
                std::string gbk;
                const bool bCut = (i + t) % 3 == 0;
                if (!orvo_win32::GbkToUtf8Converter().Convert(bCut ? "\xD6\xD0\xD6" : "\xD6\xD0", true, &utf8) ||
                    utf8 != (bCut ? "中?" : "中") || !orvo_win32::Utf8ToGbkConverter().Convert("中", false, &gbk) ||
                    gbk != "\xD6\xD0") {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// The module's converters are closed at its unload (or at exit) while a
// thread of the host may still convert: each conversion either runs whole
// on the open descriptor or fails without touching its output, and every
// one after the close fails.
TEST(IconvConverter, ConversionsBesideTheCloseFinishOrFail) {
    CIconvConverter conv("UTF-8", "GBK");
    std::string out;
    ASSERT_TRUE(conv.Convert("\xD6\xD0", false, &out));
    ASSERT_EQ(out, "中");

    std::atomic<bool> closed{false};
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const bool bClosedBefore = closed.load();
                std::string text = "untouched";
                const bool bOk = conv.Convert("A\xD6\xD0", true, &text);
                if (bOk ? text != "A中" : text != "untouched") ++wrong[t];
                if (bClosedBefore && bOk) ++wrong[t];
            }
        });
    }
    std::this_thread::yield();
    conv.Close();
    closed.store(true);
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;

    out = "untouched";
    EXPECT_FALSE(conv.Convert("\xD6\xD0", true, &out));
    EXPECT_EQ(out, "untouched");
    // A second close, as the module's own at unload after an earlier one, is harmless.
    conv.Close();
    EXPECT_FALSE(conv.Convert("", true, &out));
}

}  // namespace
