// The channel file: what it yields, and every way a file can be wrong.
#include "tools/host/ChannelFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <utility>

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

// Stands in for the process environment, so the results do not depend on the variables of the
// shell that runs the tests.
struct FakeEnv {
    std::map<std::string, std::string> vars;
    orvo_host::EnvLookup Lookup() const {
        // The lookup refers to this object and returns pointers into its map, so the FakeEnv must
        // live as long as the lookup is used. A temporary in the call's argument list lasts until
        // the call returns.
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            // Null means that the variable is not set; a variable set to nothing gives an empty
            // string. The parser treats the two differently.
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

// Gives the parser a fixed file name, which the expected messages then start with.
bool Parse(const std::string& text, const FakeEnv& env, tagChannelSettings* pOut, std::string* pError) {
    return CChannelFile::Parse(text, "test.ini", env.Lookup(), pOut, pError);
}

// Returns the text without the lines that set key. The other lines keep their order and line ends,
// and a key that is not there leaves the text as it was.
std::string Without(const std::string& text, const std::string& key) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        // The line is taken together with its newline, so the kept lines can be joined without
        // adding anything. A last line without a newline runs to the end of the text.
        std::string line = text.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
        // Leading spaces are skipped, so that the indented servers line is found too. For a line
        // of spaces alone the search gives npos, and min turns that into the line's length.
        std::string bare = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        // The key must be followed by a space or '='. Removing op_password therefore leaves an
        // op_password_env line in place.
        if (bare.find(key + " ") != 0 && bare.find(key + "=") != 0) out += line;
        i = j == std::string::npos ? text.size() : j + 1;
    }
    return out;
}

// base with the line of key replaced by key = value, moved to the end.
std::string With(const std::string& base, const std::string& key, const std::string& value) {
    return Without(base, key) + key + " = " + value + "\n";
}

// An ASCII text as UTF-16 of either byte order, without a byte-order mark.
std::string Utf16(const std::string& ascii, bool bLittle) {
    std::string out;
    for (char c : ascii) {
        // Each ASCII character gains a zero byte: 'T' becomes 54 00 in little-endian and 00 54 in
        // big-endian. The NUL is added as a character, because a string literal would end at it
        // and add nothing.
        out += bLittle ? std::string(1, c) + '\0' : '\0' + std::string(1, c);
    }
    return out;
}

std::string Replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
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
    // Only the blanks around a value are trimmed; the one inside it stays.
    EXPECT_EQ(s.szOpStation, "STATION 1");
    EXPECT_EQ(s.iProductType, 4);
    EXPECT_EQ(s.iLoadModel, 1);
    EXPECT_EQ(s.iInitDate, 20270101);
    // The settings also tell where the password came from, and the tests of the environment
    // compare the same field.
    EXPECT_EQ(s.szPasswordSource, "channel file");
    // wt is optional. The flag separates a file without it from one that sets it, which the number
    // alone could not do.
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
    // The file has a password as well, so this shows that the environment wins and is not just
    // used to fill a gap.
    ASSERT_TRUE(Parse(kGoodFile, env, &s, &error)) << error;
    EXPECT_EQ(s.szOpPassword, "env_pw");
    EXPECT_EQ(s.szPasswordSource, "environment variable ORVO_OP_PASSWORD");

    // Without the key in the file, the environment alone does.
    ASSERT_TRUE(Parse(Without(kGoodFile, "op_password"), env, &s, &error)) << error;
    EXPECT_EQ(s.szOpPassword, "env_pw");

    // op_password_env names another variable; the default one is then ignored.
    env.vars["MY_PW"] = "mine";
    // Both variables are set at this point, so the result shows that the named one is used and the
    // default one is not.
    ASSERT_TRUE(Parse(std::string(kGoodFile) + "op_password_env = MY_PW\n", env, &s, &error)) << error;
    EXPECT_EQ(s.szOpPassword, "mine");
    EXPECT_EQ(s.szPasswordSource, "environment variable MY_PW");
}

TEST(HostChannelFile, NoPasswordAnywhereNamesTheKeyAndTheVariable) {
    tagChannelSettings s;
    std::string error;
    // Neither source has a password, and the message must name both places where one can be given.
    EXPECT_FALSE(Parse(Without(kGoodFile, "op_password"), FakeEnv{}, &s, &error));
    EXPECT_NE(error.find("missing required key 'op_password'"), std::string::npos) << error;
    EXPECT_NE(error.find("ORVO_OP_PASSWORD"), std::string::npos) << error;
}

TEST(HostChannelFile, EachRequiredKeyIsReportedWhenMissing) {
    // op_password is left out of this list because the environment can take its place; its absence
    // has a test of its own.
    for (const char* key : {"trans_name", "servers", "op_branch_no", "operator_no", "op_station", "product_type",
                            "load_model", "init_date"}) {
        tagChannelSettings s;
        std::string error;
        EXPECT_FALSE(Parse(Without(kGoodFile, key), FakeEnv{}, &s, &error)) << key;
        EXPECT_NE(error.find(std::string("missing required key '") + key + "'"), std::string::npos) << error;
        // A position of 0 means the message begins with the file name.
        EXPECT_EQ(error.find("test.ini"), 0u) << error;
    }
}

TEST(HostChannelFile, MalformedFilesNameTheLineAndTheFault) {
    const std::string base = kGoodFile;
    // Utf16 widens single bytes and so works for ASCII only. The channel name is the one value of
    // the base file that is not ASCII, so it is replaced first.
    const std::string ascii = With(base, "trans_name", "T");
    const struct {
        // The dates each break a different rule: month 13, month 0, day 0, 31 April, 29 February
        // in the common years 2027 and 1900, and numbers with too few or too many digits.
        std::string text;
        // Searched for within the message, not compared as a whole, so some cases leave out the
        // file name or the end of the sentence.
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
        // Saved in another encoding or with other line ends.
        {"\xEF\xBB\xBF" + base, "test.ini: the file starts with a UTF-8 byte-order mark; save it as UTF-8 without one"},
        {"\xFF\xFE" + Utf16(ascii, true),
         "test.ini: the file is UTF-16 little-endian (it starts with that byte-order mark); save it as UTF-8"},
        {"\xFE\xFF" + Utf16(ascii, false),
         "test.ini: the file is UTF-16 big-endian (it starts with that byte-order mark); save it as UTF-8"},
        {Utf16(ascii, true), "test.ini: the file is UTF-16 little-endian (every other byte is NUL); save it as UTF-8"},
        {Utf16(ascii, false), "test.ini: the file is UTF-16 big-endian (every other byte is NUL); save it as UTF-8"},
        {Replaced(base, '\n', '\r'), "test.ini: the file ends its lines with CR alone; save it with LF or CR LF"},
        {base + "wt = 1\rproduct_type = 2\n", "test.ini:14: a CR alone ends a line inside this one"},
        {With(base, "operator_no", "\xc9\xee\xdb\xda"),
         "test.ini:13: operator_no is not UTF-8; save the file as UTF-8"},
        {With(base, "trans_name", "\xc9\xee\xdb\xda"), "test.ini:13: trans_name is not UTF-8"},
        // A second header, even of the same section.
        {base + "[channel]\n", "test.ini:14: second [channel] header (first on line 4)"},
        {base + "[ channel ]\n", "test.ini:14: second [channel] header (first on line 4)"},
        // Numbers the plug-in would take but that mean nothing.
        {With(base, "load_model", "2"),
         "test.ini:13: load_model is 2; it is 0 (offer parameters from the back office) or 1 (from "
         "StartOfferBat/TransParam.xml)"},
        {With(base, "load_model", "-1"), "test.ini:13: load_model is -1; it is 0"},
        {With(base, "init_date", "20271399"), "test.ini:13: init_date 20271399 is no calendar date (YYYYMMDD)"},
        {With(base, "init_date", "-1"), "test.ini:13: init_date -1 is no calendar date"},
        {With(base, "init_date", "0"), "init_date 0 is no calendar date"},
        {With(base, "init_date", "20270229"), "init_date 20270229 is no calendar date"},
        {With(base, "init_date", "19000229"), "init_date 19000229 is no calendar date"},
        {With(base, "init_date", "20270431"), "init_date 20270431 is no calendar date"},
        {With(base, "init_date", "20271200"), "init_date 20271200 is no calendar date"},
        {With(base, "init_date", "20270001"), "init_date 20270001 is no calendar date"},
        {With(base, "init_date", "100000101"), "init_date 100000101 is no calendar date"},
        {With(base, "init_date", "2027011"), "init_date 2027011 is no calendar date"},
        // The name becomes a configuration section and part of log lines.
        {With(base, "trans_name", "T\x07X"), "test.ini:13: trans_name holds a control character (0x07)"},
        {With(base, "trans_name", "T\tX"), "test.ini:13: trans_name holds a control character (0x09)"},
        {With(base, "trans_name", "T\x1bX"), "trans_name holds a control character (0x1B)"},
        {With(base, "trans_name", "T\x7fX"), "trans_name holds a control character (0x7F)"},
        // What the plug-in's record cannot carry is the file's fault, found with it.
        {With(base, "trans_name", "T\xf0\x9f\x98\x80"),
         "test.ini:13: trans_name holds a character that the local code page (GBK) cannot carry"},
        {With(base, "operator_no", "op\xf0\x9f\x98\x80"),
         "test.ini:13: operator_no holds a character that the local code page (GBK) cannot carry"},
        {With(base, "op_password", "pw\xf0\x9f\x98\x80"), "test.ini:13: op_password holds a character"},
        {With(base, "servers", std::string(67, 's')),
         "test.ini:13: servers is 67 bytes in the local code page; the record holds at most 66"},
        {With(base, "op_station", "九个汉字九个汉字九"), "test.ini:13: op_station is 18 bytes"},
        {With(base, "op_password", std::string(17, 'p')), "test.ini:13: op_password is 17 bytes"},
        {With(base, "op_branch_no", std::string(16, '1')), "test.ini:13: op_branch_no is 16 bytes"},
    };
    for (const auto& c : cases) {
        tagChannelSettings s;
        // Set beforehand so that a parser which writes into the result before it has found the
        // fault gives itself away.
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
    // The same limit in plain ASCII, where 60 characters are 60 bytes. The name above has 30
    // characters, so a limit counted in characters or in UTF-8 bytes would treat the two
    // differently.
    const std::string ascii(60, 'T');
    for (const std::string& n : {name, ascii}) {
        tagChannelSettings s;
        std::string error;
        ASSERT_TRUE(Parse(Without(kGoodFile, "trans_name") + "trans_name = " + n + "\n", FakeEnv{}, &s, &error))
            << error;
        EXPECT_EQ(s.szTransName, n);
    }
}

// Values at the edge of what is refused, and still good.
TEST(HostChannelFile, ValuesAtTheEdgeOfTheChecksAreKept) {
    const struct {
        std::string key;
        std::string value;
        // Turns the field under test into text, so numbers and strings can be compared with the
        // value written to the file in one loop.
        std::string (*read)(const tagChannelSettings&);
    } cases[] = {
        {"init_date", "20280229", [](const tagChannelSettings& s) { return std::to_string(s.iInitDate); }},
        {"init_date", "20000229", [](const tagChannelSettings& s) { return std::to_string(s.iInitDate); }},
        {"init_date", "99991231", [](const tagChannelSettings& s) { return std::to_string(s.iInitDate); }},
        {"init_date", "20270131", [](const tagChannelSettings& s) { return std::to_string(s.iInitDate); }},
        {"load_model", "0", [](const tagChannelSettings& s) { return std::to_string(s.iLoadModel); }},
        {"trans_name", "深圳 通道", [](const tagChannelSettings& s) { return s.szTransName; }},
        {"servers", std::string(66, 's'), [](const tagChannelSettings& s) { return s.szServers; }},
        {"op_station", "九个汉字九个汉字", [](const tagChannelSettings& s) { return s.szOpStation; }},
        {"op_password", std::string(16, 'p'), [](const tagChannelSettings& s) { return s.szOpPassword; }},
    };
    // 2028 is a leap year and 2000 is one as well, being divisible by 400. Eight characters of two
    // GBK bytes fill the 16 of op_station exactly.
    for (const auto& c : cases) {
        tagChannelSettings s;
        std::string error;
        ASSERT_TRUE(Parse(With(kGoodFile, c.key, c.value), FakeEnv{}, &s, &error)) << c.key << ": " << error;
        EXPECT_EQ(c.read(s), c.value) << c.key;
    }
    // CR LF line ends throughout are a file's ordinary line ends.
    tagChannelSettings s;
    std::string error;
    std::string crlf;
    for (char ch : std::string(kGoodFile)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    ASSERT_TRUE(Parse(crlf, FakeEnv{}, &s, &error)) << error;
    // A CR that was not removed would stay at the end of the value and make this comparison fail.
    EXPECT_EQ(s.szOpStation, "STATION 1");
}

// A password from the environment is checked as one from the file would be,
// and the error never shows it.
TEST(HostChannelFile, ABadPasswordInTheEnvironmentIsRefusedUnshown) {
    // An empty variable is refused and not taken as unset. The 17 bytes of the last case are "Pw"
    // and 15 letters, one more than the record holds.
    const struct {
        std::string variable;
        std::string value;
        std::string fragment;
    } cases[] = {
        {"ORVO_OP_PASSWORD", "",
         "test.ini: environment variable ORVO_OP_PASSWORD is set but empty; set the password there, or unset it to "
         "use op_password from the file"},
        {"MY_PW", "", "test.ini: environment variable MY_PW is set but empty"},
        {"ORVO_OP_PASSWORD", "Pw\xf0\x9f\x98\x80",
         "test.ini: the password in environment variable ORVO_OP_PASSWORD holds a character that the local code page "
         "(GBK) cannot carry"},
        {"ORVO_OP_PASSWORD", "Pw\xc9\xee", "the password in environment variable ORVO_OP_PASSWORD is not UTF-8"},
        {"MY_PW", "Pw" + std::string(15, 'q'),
         "test.ini: the password in environment variable MY_PW is 17 bytes in the local code page; the record holds "
         "at most 16"},
    };
    for (const auto& c : cases) {
        FakeEnv env;
        env.vars[c.variable] = c.value;
        // The file still has a valid op_password. The parse must fail all the same, because a bad
        // value in the environment does not fall back to the one in the file.
        std::string text = kGoodFile;
        // The default variable is looked up without being named; any other needs the
        // op_password_env key to be read at all.
        if (c.variable != "ORVO_OP_PASSWORD") text += "op_password_env = " + c.variable + "\n";
        tagChannelSettings s;
        std::string error;
        EXPECT_FALSE(Parse(text, env, &s, &error)) << c.fragment;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << "expected '" << c.fragment << "' in: " << error;
        // Searching for an empty string succeeds at position 0, so the check that the password is
        // not shown makes sense only for a value with text.
        if (!c.value.empty()) {
            EXPECT_EQ(error.find(c.value), std::string::npos) << error;
        }
    }
}

// Gives each test a new directory of its own under /tmp, so runs at the same time do not meet.
class HostChannelFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the unique name over the
        // X characters.
        char dir[] = "/tmp/orvo_host_channel_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        // The names the tests create. A new file name must be added here, because rmdir removes
        // only an empty directory. Removing a name that was not created just fails, and that
        // result is ignored.
        for (const char* name : {"channel.ini", "link.ini", "fifo.ini", "socket.ini"}) {
            std::remove((m_dir + "/" + name).c_str());
        }
        rmdir(m_dir.c_str());
    }
    std::string m_dir;
};

TEST_F(HostChannelFileOnDisk, LoadsAFileAndNamesAPathThatIsNotThere) {
    std::string path = m_dir + "/channel.ini";
    {
        // The inner block closes the stream, so the content is on disk before Load opens the path.
        std::ofstream f(path);
        f << kGoodFile;
    }
    tagChannelSettings s;
    std::string error;
    ASSERT_TRUE(CChannelFile::Load(path, FakeEnv{}.Lookup(), &s, &error)) << error;
    EXPECT_EQ(s.szOperatorNo, "op1");

    // A link to a regular file is that file.
    std::string link = m_dir + "/link.ini";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // Reset first, so that op1 below has to come from loading the link and cannot be left over
    // from the load before.
    s = tagChannelSettings{};
    ASSERT_TRUE(CChannelFile::Load(link, FakeEnv{}.Lookup(), &s, &error)) << error;
    EXPECT_EQ(s.szOperatorNo, "op1");

    std::string missing = m_dir + "/none.ini";
    EXPECT_FALSE(CChannelFile::Load(missing, FakeEnv{}.Lookup(), &s, &error));
    // The whole text is compared, including the system's own wording for a path that does not
    // exist.
    EXPECT_EQ(error, "cannot open channel file '" + missing + "': No such file or directory");
}

// Opening a FIFO would wait for a writer and a device would read without
// end, so what the path is must be known before it is opened.
TEST_F(HostChannelFileOnDisk, AnythingButARegularFileIsRefusedBeforeItIsOpened) {
    std::string fifo = m_dir + "/fifo.ini";
    // Nothing ever opens this FIFO for writing, so a plain open for reading would block.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string socketPath = m_dir + "/socket.ini";
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array, and the path needs room for its NUL as well, hence less
    // than and not equal.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // bind is what creates the socket's entry in the directory. No listen is needed, as only the
    // kind of the path matters.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const struct {
        std::string path;
        std::string kind;
    } cases[] = {
        {m_dir, "a directory"},
        {fifo, "a FIFO (named pipe)"},
        {"/dev/zero", "a character device"},
        {socketPath, "a socket"},
    };
    for (const auto& c : cases) {
        // Load runs on another thread, so that a call which blocks can be noticed and reported. c
        // is captured by reference, which holds because get() is called before the loop moves on.
        auto loading = std::async(std::launch::async, [&c] {
            tagChannelSettings s;
            std::string error;
            bool bOk = CChannelFile::Load(c.path, FakeEnv{}.Lookup(), &s, &error);
            return std::make_pair(bOk, error);
        });
        // The limit is generous on purpose: a refusal needs no waiting, so ten seconds are used up
        // only when Load is stuck.
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A writer releases an open that waits on the FIFO.
            int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            // Opening the write end and closing it again lets the blocked open return and the read
            // find the end of the file. Without this, get() would wait for good, and so would the
            // future's destructor.
            if (w >= 0) close(w);
            ADD_FAILURE() << c.path << ": Load did not come back";
        }
        auto result = loading.get();
        EXPECT_FALSE(result.first) << c.path;
        // Compared whole, so the message must name both the path and what was found there.
        EXPECT_EQ(result.second, "channel file '" + c.path + "' is " + c.kind + ", not a regular file");
    }
    close(sock);
}

TEST_F(HostChannelFileOnDisk, ErrorsNameTheFileTheyCameFrom) {
    std::string path = m_dir + "/channel.ini";
    {
        // The faulty key is on the second line, and the message must use the real path where the
        // other tests pass test.ini.
        std::ofstream f(path);
        f << "[channel]\nbogus = 1\n";
    }
    tagChannelSettings s;
    std::string error;
    EXPECT_FALSE(CChannelFile::Load(path, FakeEnv{}.Lookup(), &s, &error));
    // Load has to hand its path to the parser as the name for messages; the line number is counted
    // as for a text parsed directly.
    EXPECT_EQ(error, path + ":2: unknown key 'bogus'");
}

}  // namespace
