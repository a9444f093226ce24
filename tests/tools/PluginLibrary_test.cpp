// Loading the plug-in by path: what a host sees when the path or the module
// is wrong.
#include "tools/host/PluginLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvo_host::CPluginLibrary;

TEST(HostPluginLibrary, APathThatDoesNotLoadIsNamedWithTheLoadersReason) {
    CPluginLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.Open("/nonexistent/libOrvoAccess.so", &error));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_EQ(error.find("cannot load the plug-in '/nonexistent/libOrvoAccess.so': "), 0u) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    EXPECT_FALSE(lib.Open("/etc/hostname", &error));
    EXPECT_EQ(error.find("cannot load the plug-in '/etc/hostname': "), 0u) << error;
}

TEST(HostPluginLibrary, AModuleWithoutTheExportsIsRefusedByTheMissingName) {
    // The SDK is a loadable module, but not a plug-in.
    CPluginLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.Open(ORVO_R7SDK_PATH, &error));
    EXPECT_EQ(error, std::string("the plug-in '") + ORVO_R7SDK_PATH + "' has no export 'CreateAccessManager'");
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_EQ(lib.pfnCreateAccessManager, nullptr);
    EXPECT_EQ(lib.pfnGetVersionInfo, nullptr);
}

TEST(HostPluginLibrary, ABareFileNameMeansTheFileInTheWorkingDirectory) {
    // Not a search of the library path: a system library by bare name is
    // not found unless it lies here.
    CPluginLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.Open("libc.so.6", &error));
    EXPECT_EQ(error.find("cannot load the plug-in 'libc.so.6': "), 0u) << error;
}

}  // namespace

namespace {

TEST(HostPluginLibrary, ThePlugInLoadsWithAllFiveExports) {
    CPluginLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(ORVO_PLUGIN_PATH, &error)) << error;
    EXPECT_TRUE(lib.IsOpen());
    ASSERT_NE(lib.pfnGetVersionInfo, nullptr);
    EXPECT_STREQ(lib.pfnGetVersionInfo(), "V1.0.0.20");
    char buf[32] = {};
    lib.pfnGetBuildTime(buf, sizeof buf);
    EXPECT_EQ(std::string(buf).size(), 20u) << buf;
    CAccessManagerInterface* pManager = lib.pfnCreateAccessManager();
    ASSERT_NE(pManager, nullptr);
    lib.pfnFreeAccessManager(&pManager);
    EXPECT_EQ(pManager, nullptr);
}

}  // namespace
