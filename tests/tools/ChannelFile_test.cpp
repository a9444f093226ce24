// The channel file: what it yields, and every way a file can be wrong.
#include "tools/host/ChannelFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

using orvo_host::CChannelFile;
using orvo_host::tagChannelSettings;

const char* const kGoodFile =
    "# a channel\r\n"
    "; another comment\n"
    "\n"
    "[channel]\n"
    "trans_name   = 深圳通道\n"
    "  servers=127.0.0.1:9100;127.0.0.1:9101  \n"
    "op_branch_no = 8888\n"
    "operator_no  = op1\n"
    "op_password  = file_pw\n"
    "op_station   = STATION 1\n"
    "product_type = 4\n"
    "load_model   = 1\n"
    "init_date    = 20270101\n";

struct FakeEnv {
    std::map<std::string, std::string> vars;
    orvo_host::EnvLookup Lookup() const {
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

bool Parse(const std::string& text, const FakeEnv& env, tagChannelSettings* pOut, std::string* pError) {
    return CChannelFile::Parse(text, "test.ini", env.Lookup(), pOut, pError);
}

std::string Without(const std::string& text, const std::string& key) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        std::string line = text.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
        std::string bare = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (bare.find(key + " ") != 0 && bare.find(key + "=") != 0) out += line;
        i = j == std::string::npos ? text.size() : j + 1;
    }
    return out;
}

TEST(HostChannelFile, ReadsEveryKeyTrimmedAndTypedFromTheFile) {
    tagChannelSettings s;
    std::string error;
    ASSERT_TRUE(Parse(kGoodFile, FakeEnv{}, &s, &error)) << error;
    EXPECT_EQ(s.szTransName, "深圳通道");
    EXPECT_EQ(s.szServers, "127.0.0.1:9100;127.0.0.1:9101");
    EXPECT_EQ(s.szOpBranchNo, "8888");
    EXPECT_EQ(s.szOperatorNo, "op1");
    EXPECT_EQ(s.szOpPassword, "file_pw");
    EXPECT_EQ(s.szOpStation, "STATION 1");
    EXPECT_EQ(s.iProductType, 4);
    EXPECT_EQ(s.iLoadModel, 1);
    EXPECT_EQ(s.iInitDate, 20270101);
    EXPECT_EQ(s.szPasswordSource, "channel file");
    EXPECT_FALSE(s.bHasWt);

    ASSERT_TRUE(Parse(std::string(kGoodFile) + "wt = 1\n", FakeEnv{}, &s, &error)) << error;
    EXPECT_TRUE(s.bHasWt);
    EXPECT_EQ(s.iWt, 1);
}

TEST(HostChannelFile, ThePasswordComesFromTheEnvironmentFirst) {
    tagChannelSettings s;
    std::string error;
    FakeEnv env;
    env.vars["ORVO_OP_PASSWORD"] = "env_pw";
    ASSERT_TRUE(Parse(kGoodFile, env, &s, &error)) << error;
    EXPECT_EQ(s.szOpPassword, "env_pw");
    EXPECT_EQ(s.szPasswordSource, "environment variable ORVO_OP_PASSWORD");

    // Without the key in the file, the environment alone does.
    ASSERT_TRUE(Parse(Without(kGoodFile, "op_password"), env, &s, &error)) << error;
    EXPECT_EQ(s.szOpPassword, "env_pw");

    // op_password_env names another variable; the default one is then ignored.
    env.vars["MY_PW"] = "mine";
    ASSERT_TRUE(Parse(std::string(kGoodFile) + "op_password_env = MY_PW\n", env, &s, &error)) << error;
    EXPECT_EQ(s.szOpPassword, "mine");
    EXPECT_EQ(s.szPasswordSource, "environment variable MY_PW");
}

TEST(HostChannelFile, NoPasswordAnywhereNamesTheKeyAndTheVariable) {
    tagChannelSettings s;
    std::string error;
    EXPECT_FALSE(Parse(Without(kGoodFile, "op_password"), FakeEnv{}, &s, &error));
    EXPECT_NE(error.find("missing required key 'op_password'"), std::string::npos) << error;
    EXPECT_NE(error.find("ORVO_OP_PASSWORD"), std::string::npos) << error;
}

TEST(HostChannelFile, EachRequiredKeyIsReportedWhenMissing) {
    for (const char* key : {"trans_name", "servers", "op_branch_no", "operator_no", "op_station", "product_type",
                            "load_model", "init_date"}) {
        tagChannelSettings s;
        std::string error;
        EXPECT_FALSE(Parse(Without(kGoodFile, key), FakeEnv{}, &s, &error)) << key;
        EXPECT_NE(error.find(std::string("missing required key '") + key + "'"), std::string::npos) << error;
        EXPECT_EQ(error.find("test.ini"), 0u) << error;
    }
}

TEST(HostChannelFile, MalformedFilesNameTheLineAndTheFault) {
    const std::string base = kGoodFile;
    const struct {
        std::string text;
        std::string fragment;
    } cases[] = {
        {base + "colour = blue\n", "test.ini:14: unknown key 'colour'"},
        {base + "operator_no = again\n", "key 'operator_no' repeated (first on line 8)"},
        {"trans_name = x\n" + base, "test.ini:1: key 'trans_name' outside the [channel] section"},
        {base + "[other]\n", "test.ini:14: unknown section [other]"},
        {base + "[channel\n", "section header without closing ']'"},
        {base + "just words\n", "test.ini:14: expected key = value"},
        {Without(base, "product_type") + "product_type = four\n", "product_type is not a whole number: 'four'"},
        {Without(base, "load_model") + "load_model = 1x\n", "load_model is not a whole number"},
        {Without(base, "init_date") + "init_date = 99999999999\n", "init_date is not a whole number"},
        {Without(base, "init_date") + "init_date =\n", "init_date is not a whole number: ''"},
        {Without(base, "trans_name") + "trans_name =\n", "trans_name is empty"},
        {Without(base, "servers") + "servers = \n", "servers is empty"},
        {base + "wt = yes\n", "test.ini:14: wt is not a whole number: 'yes'"},
        {base + std::string("wt = 1\0junk\n", 12), "test.ini:14: wt holds a NUL byte"},
        {Without(base, "op_station") + std::string("op_station = st\0x\n", 18),
         "test.ini:13: op_station holds a NUL byte"},
        {Without(base, "trans_name") + "trans_name = " + std::string(61, 'T') + "\n",
         "test.ini:13: trans_name is 61 bytes in the local code page; the plug-in keeps at most 60"},
        // Counted in the local code page: 31 characters of two bytes each.
        {Without(base, "trans_name") + "trans_name = " + std::string("深圳通道深圳通道深圳通道深圳通道") +
             "深圳通道深圳通道深圳通道深圳通\n",
         "trans_name is 62 bytes in the local code page; the plug-in keeps at most 60"},
    };
    for (const auto& c : cases) {
        tagChannelSettings s;
        s.szTransName = "untouched";
        std::string error;
        EXPECT_FALSE(Parse(c.text, FakeEnv{}, &s, &error)) << c.fragment;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << "expected '" << c.fragment << "' in: " << error;
        EXPECT_EQ(s.szTransName, "untouched") << "a failed parse leaves the settings alone";
    }
}

TEST(HostChannelFile, TransNameIsMeasuredInTheLocalCodePage) {
    // 60 bytes in GBK, 90 in UTF-8: what the plug-in keeps whole.
    const std::string name = std::string("深圳通道深圳通道深圳通道深圳通道") + "深圳通道深圳通道深圳通道深圳";
    const std::string ascii(60, 'T');
    for (const std::string& n : {name, ascii}) {
        tagChannelSettings s;
        std::string error;
        ASSERT_TRUE(Parse(Without(kGoodFile, "trans_name") + "trans_name = " + n + "\n", FakeEnv{}, &s, &error))
            << error;
        EXPECT_EQ(s.szTransName, n);
    }
}

class HostChannelFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/orvo_host_channel_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        std::remove((m_dir + "/channel.ini").c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir;
};

TEST_F(HostChannelFileOnDisk, LoadsAFileAndNamesAPathThatIsNotThere) {
    std::string path = m_dir + "/channel.ini";
    {
        std::ofstream f(path);
        f << kGoodFile;
    }
    tagChannelSettings s;
    std::string error;
    ASSERT_TRUE(CChannelFile::Load(path, FakeEnv{}.Lookup(), &s, &error)) << error;
    EXPECT_EQ(s.szOperatorNo, "op1");

    std::string missing = m_dir + "/none.ini";
    EXPECT_FALSE(CChannelFile::Load(missing, FakeEnv{}.Lookup(), &s, &error));
    EXPECT_EQ(error, "cannot open channel file '" + missing + "': No such file or directory");

    // A directory opens but does not read as a file.
    EXPECT_FALSE(CChannelFile::Load(m_dir, FakeEnv{}.Lookup(), &s, &error));
    EXPECT_EQ(error, "cannot read channel file '" + m_dir + "': Is a directory");
}

TEST_F(HostChannelFileOnDisk, ErrorsNameTheFileTheyCameFrom) {
    std::string path = m_dir + "/channel.ini";
    {
        std::ofstream f(path);
        f << "[channel]\nbogus = 1\n";
    }
    tagChannelSettings s;
    std::string error;
    EXPECT_FALSE(CChannelFile::Load(path, FakeEnv{}.Lookup(), &s, &error));
    EXPECT_EQ(error, path + ":2: unknown key 'bogus'");
}

}  // namespace
