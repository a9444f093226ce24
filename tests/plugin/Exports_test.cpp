/*
 * Checks the module's exported functions in two ways: by direct calls, and through pointers looked
 * up by name in the built shared library. The build-time tests prefill a buffer with '#' so that
 * every byte the call did not write can be recognised. The test of message creation swaps one
 * entry of the process-wide SDK factory for a recording function and puts the former factory back
 * at its end. The last test loads the library, takes its five functions by their plain names and
 * runs a manager through creation and release before unloading.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AccessManagerInterface.h"
#include "support/SdkFactory.h"
#include "tests/support/EmptyR7Message.h"

namespace {

// Month 3, space 1, day 2, space 1, year 4, space 1, time 8: 3+1+2+1+4+1+8 = 20. The terminating
// NUL is not counted, so a buffer needs 21 bytes for the whole text.
constexpr size_t kBuildTimeLen = 20;

// "Mmm dd yyyy hh:mm:ss", the day padded with a space: '9' stands for a digit,
// every other character of the pattern for itself.
bool HasBuildTimeForm(const std::string& text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Indexes 0 to 3 are mere filler, as the loop below starts at 5: the month, the space after it
    // and the tens digit of the day have checks of their own.
    static const char kPattern[] = "    99 9999 99:99:99";
    // Must come first: the fixed indexes used below, up to 19, are valid only for a text of this
    // length.
    if (text.size() != kBuildTimeLen) {
        return false;
    }
    bool bMonth = false;
    for (const char* szMonth : kMonths) {
        bMonth = bMonth || text.compare(0, 3, szMonth) == 0;
    }
    // The tens place of the day is a space or 1 to 3, so "Jan  5" passes and "Jan 05" does not.
    if (!bMonth || (text[4] != ' ' && (text[4] < '1' || text[4] > '3'))) {
        return false;
    }
    // Tests the form and not the ranges: a day of 39 or an hour of 99 passes.
    for (size_t i = 5; i < kBuildTimeLen; ++i) {
        bool bDigit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == '9' ? !bDigit : text[i] != kPattern[i]) {
            return false;
        }
    }
    return text[3] == ' ';
}
constexpr char kUntouched = '#';

std::string FullBuildTime() {
    // 64 bytes are more than the 21 that the text needs, so this result is the uncut text the
    // other tests compare with.
    char szBuffer[64];
    std::memset(szBuffer, kUntouched, sizeof(szBuffer));
    GetBuildTime(szBuffer, sizeof(szBuffer));
    return std::string(szBuffer);
}

TEST(ExportsTest, BuildTimeHasTheDateAndTimeForm) {
    std::string full = FullBuildTime();
    EXPECT_EQ(full.size(), kBuildTimeLen);
    EXPECT_TRUE(HasBuildTimeForm(full)) << full;
}

TEST(ExportsTest, BuildTimeIsCutToTheSizeAndAlwaysEnded) {
    const std::string full = FullBuildTime();
    ASSERT_EQ(full.size(), kBuildTimeLen);
    struct Case {
        int iSize;
        size_t nWritten;  // characters before the NUL; npos: nothing written
    };
    // For a positive size the count is the smaller of size - 1 and 20: size 11 leaves room for 10
    // characters, 21 is the first size that holds the whole text, and 40 adds nothing more.
    const std::vector<Case> kCases = {
        {INT_MIN, std::string::npos},
        {-1, std::string::npos},
        {0, std::string::npos},
        {1, 0},
        {2, 1},
        {11, 10},
        {20, 19},
        {21, 20},
        {22, 20},
        {40, 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.iSize);
        // Larger than the biggest size in the table, 40, so a write somewhat past the given size
        // still lands in the array and is noticed.
        char szBuffer[48];
        std::memset(szBuffer, kUntouched, sizeof(szBuffer));
        GetBuildTime(szBuffer, c.iSize);
        if (c.nWritten == std::string::npos) {
            EXPECT_EQ(std::string(szBuffer, sizeof(szBuffer)), std::string(sizeof(szBuffer), kUntouched));
            continue;
        }
        EXPECT_EQ(std::string(szBuffer, c.nWritten), full.substr(0, c.nWritten));
        EXPECT_EQ(szBuffer[c.nWritten], '\0');
        // The bytes behind the NUL must keep their fill, so a copy that pads the rest of the
        // buffer with zeros, as strncpy does, fails here.
        for (size_t i = c.nWritten + 1; i < sizeof(szBuffer); ++i) {
            ASSERT_EQ(szBuffer[i], kUntouched) << "wrote past the text at " << i;
        }
    }
}

// Without a buffer there is nothing to write to: the calls return, where a
// write through the null pointer would end the process with a signal. (A
// size of 0 or less with a buffer is in the table above.)
TEST(ExportsTest, BuildTimeWithoutBufferDoesNothing) {
    // In this style the child process starts the test binary afresh instead of going on from a
    // bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. Reaching _Exit(0) gives the exit code the predicate
    // wants, while death by a signal does not satisfy it.
    EXPECT_EXIT(
        {
            GetBuildTime(nullptr, 64);
            GetBuildTime(nullptr, 1);
            GetBuildTime(nullptr, 0);
            GetBuildTime(nullptr, -1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ExportsTest, VersionIsOneConstantText) {
    const char* szFirst = GetVersionInfo();
    ASSERT_NE(szFirst, nullptr);
    EXPECT_STREQ(szFirst, "V1.0.0.20");
    // Compares the two addresses, not the texts: a second call has to return the very same
    // pointer.
    EXPECT_EQ(GetVersionInfo(), szFirst);
}

TEST(ExportsTest, FreeAccessManagerClearsTheCallersPointerOnce) {
    CAccessManagerInterface* pManager = CreateAccessManager();
    ASSERT_NE(pManager, nullptr);
    // Takes the address of the caller's pointer so that it can clear it. The second call then
    // meets a null manager, and the last one a null address; both must return quietly.
    FreeAccessManager(&pManager);
    EXPECT_EQ(pManager, nullptr);
    FreeAccessManager(&pManager);
    EXPECT_EQ(pManager, nullptr);
    FreeAccessManager(nullptr);
}

// Only counts references: AccessNewMessage must add none.
class CountingMessage : public orvo_test::CEmptyR7Message {
public:
    // Neither method deletes anything, so the message can live on the test's stack.
    int AddRef() override { return ++nAddRef; }
    int Release() override { return ++nRelease; }

    int nAddRef = 0;
    int nRelease = 0;
};

// The -100 values are passed by no test, so a field that was not recorded differs from a real 0.
struct NewMessageCall {
    int iCalls = 0;
    int flags = -100;
    std::string function;
    // Needed beside the text, because a null function name is recorded there as an empty string.
    bool bNullFunction = false;
    int messageType = -100;
    r7sdk::IR7Message* pResult = nullptr;
};
// Global because the factory holds a plain function pointer, which can carry no state; the test
// resets it before each call.
NewMessageCall g_newMessage;

r7sdk::IR7Message* RecordNewMessage(int flags, const char* szFunction, int messageType) {
    ++g_newMessage.iCalls;
    g_newMessage.flags = flags;
    g_newMessage.bNullFunction = szFunction == nullptr;
    g_newMessage.function = szFunction != nullptr ? szFunction : "";
    g_newMessage.messageType = messageType;
    return g_newMessage.pResult;
}

TEST(ExportsTest, AccessNewMessageHandsOverTheSdkMessageUntouched) {
    CountingMessage message;
    tagSdkFactory factory = DefaultSdkFactory();
    factory.pfnNewMessage = &RecordNewMessage;
    // Starts from the default factory and replaces one entry, so the others keep working.
    tagSdkFactory previous = SetSdkFactory(factory);

    g_newMessage = NewMessageCall{};
    g_newMessage.pResult = &message;
    EXPECT_EQ(AccessNewMessage(7, "101", 3), &message);
    EXPECT_EQ(g_newMessage.iCalls, 1);
    EXPECT_EQ(g_newMessage.flags, 7);
    EXPECT_EQ(g_newMessage.function, "101");
    EXPECT_EQ(g_newMessage.messageType, 3);
    EXPECT_EQ(message.nAddRef, 0);
    EXPECT_EQ(message.nRelease, 0);

    // The reset also clears pResult, so this call shows that a null from the factory is handed on
    // as null.
    g_newMessage = NewMessageCall{};
    EXPECT_EQ(AccessNewMessage(0, nullptr, 1), nullptr);
    EXPECT_TRUE(g_newMessage.bNullFunction);

    // Later tests need the former factory. The checks above are all EXPECT, which do not leave the
    // test early; an ASSERT there could skip this line.
    SetSdkFactory(previous);
}

TEST(ExportsTest, AccessNewMessageWorksBeforeAnyManager) {
    r7sdk::IR7Message* pMsg = AccessNewMessage(0, "101", r7sdk::kMessageTypeBusiness);
    ASSERT_NE(pMsg, nullptr);
    EXPECT_STREQ(pMsg->GetFunction(), "101");
    EXPECT_EQ(pMsg->GetMessageType(), r7sdk::kMessageTypeBusiness);
    // The host's reference is the first one.
    EXPECT_EQ(pMsg->AddRef(), 1);
    pMsg->Release();
}

std::string PluginLibraryPath() {
    char szExe[PATH_MAX] = {};
    // readlink adds no terminating NUL, so the returned length is what bounds the path.
    ssize_t nLen = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    if (nLen <= 0) {
        return std::string();
    }
    std::string path(szExe, static_cast<size_t>(nLen));
    // <build>/tests/plugin_tests -> <build>/libOrvoAccess.so
    path.erase(path.rfind('/'));
    // The + 1 keeps the slash: "/b/tests/plugin_tests" became "/b/tests", is now "/b/" and ends as
    // "/b/libOrvoAccess.so".
    path.erase(path.rfind('/') + 1);
    return path + "libOrvoAccess.so";
}

TEST(ExportsTest, HostReachesTheModuleByThePlainNames) {
    std::string path = PluginLibraryPath();
    // RTLD_NOW makes an unresolved function fail here and not at a later call; RTLD_LOCAL keeps
    // the module's names out of the global lookup.
    void* pModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pModule, nullptr) << dlerror();

    // dlsym compares the bare name, so a function exported with a C++ mangled name would come back
    // null.
    auto pfnCreate = reinterpret_cast<PFN_CREATE_ACCESS_MANAGER>(dlsym(pModule, "CreateAccessManager"));
    auto pfnFree = reinterpret_cast<PFN_FREE_ACCESS_MANAGER>(dlsym(pModule, "FreeAccessManager"));
    auto pfnNewMessage = reinterpret_cast<PFN_ACCESS_NEW_MESSAGE>(dlsym(pModule, "AccessNewMessage"));
    auto pfnBuildTime = reinterpret_cast<PFN_GET_BUILD_TIME>(dlsym(pModule, "GetBuildTime"));
    auto pfnVersion = reinterpret_cast<PFN_GET_VERSION_INFO>(dlsym(pModule, "GetVersionInfo"));
    ASSERT_NE(pfnCreate, nullptr);
    ASSERT_NE(pfnFree, nullptr);
    ASSERT_NE(pfnNewMessage, nullptr);
    ASSERT_NE(pfnBuildTime, nullptr);
    ASSERT_NE(pfnVersion, nullptr);

    EXPECT_STREQ(pfnVersion(), "V1.0.0.20");
    char szBuildTime[32] = {};
    pfnBuildTime(szBuildTime, sizeof(szBuildTime));
    EXPECT_TRUE(HasBuildTimeForm(szBuildTime)) << szBuildTime;

    CAccessManagerInterface* pManager = pfnCreate();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(pManager->GetConfig(), nullptr);
    // Has to come before dlclose, since the manager's code lies in the module.
    pfnFree(&pManager);
    EXPECT_EQ(pManager, nullptr);

    EXPECT_EQ(dlclose(pModule), 0);
}

}  // namespace
