#include "win32/WinModule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "win32/WinCodePage.h"

namespace {

std::string FullPath() {
    std::vector<char> buf(4096, 'x');
    unsigned long n = GetModuleFileNameA(nullptr, buf.data(), static_cast<unsigned long>(buf.size()));
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, buf.size());
    return n == 0 ? std::string() : std::string(buf.data(), n);
}

TEST(WinModuleTest, NamesTheRunningExecutable) {
    std::string path = FullPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
    struct stat named {};
    struct stat running {};
    ASSERT_EQ(stat(path.c_str(), &named), 0);
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    EXPECT_EQ(named.st_ino, running.st_ino);
    EXPECT_EQ(named.st_dev, running.st_dev);
}

TEST(WinModuleTest, BufferSizesAroundThePathLength) {
    const std::string path = FullPath();
    ASSERT_GT(path.size(), 4u);
    const unsigned long nLen = static_cast<unsigned long>(path.size());

    std::vector<char> buf(path.size() + 2, 'x');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), nLen + 1), nLen);  // exact fit
    EXPECT_EQ(std::string(buf.data()), path);

    // One short: cut, NUL-ended, the size as result, and the error set.
    std::fill(buf.begin(), buf.end(), 'x');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), nLen), nLen);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buf.data()), path.substr(0, nLen - 1));
    EXPECT_EQ(buf[nLen], 'x');

    std::fill(buf.begin(), buf.end(), 'x');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf.data(), 1), 1u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
}

TEST(WinModuleTest, RefusesWhatItCannotAnswer) {
    char buf[16];
    int iModule = 0;
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(&iModule, buf, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
