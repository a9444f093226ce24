// The parameter record, checked byte by byte at the offsets the plug-in reads.
#include "tools/host/AccessCmdRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostInterface.h"

namespace {

using namespace orvo_host;

// No value here reaches a limit of the record, so a test that changes one field can put a refusal
// down to that field. The text is UTF-8 here and becomes GBK in the record.
tagChannelSettings Settings() {
    tagChannelSettings s;
    s.szTransName = "T";
    s.szServers = "127.0.0.1:9100";
    s.szOpBranchNo = "8888";
    s.szOperatorNo = "op1";
    s.szOpPassword = "pw";
    s.szOpStation = "站点";  // two GBK characters, four bytes
    s.iProductType = 3;
    s.iLoadModel = 1;
    s.iInitDate = 20270101;
    return s;
}

const unsigned char* Raw(const tagAccessCmd& cmd) { return reinterpret_cast<const unsigned char*>(&cmd); }

TEST(HostAccessCmdRecord, FieldsLandAtTheirOffsetsInTheLocalCodePage) {
    tagAccessCmd cmd;
    // A non-zero pattern goes in first, so the zero checks below prove that FillAccessCmd clears
    // the record itself and does not rely on the caller.
    std::memset(&cmd, 0xab, sizeof cmd);
    std::string error;
    ASSERT_TRUE(FillAccessCmd(Settings(), &cmd, &error)) << error;
    const unsigned char* p = Raw(cmd);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 0x405), "127.0.0.1:9100");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 0x450), "8888");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 0x460), "op1");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 0x470), "pw");
    // The station is compared as GBK bytes, D5 BE for the first character and B5 E3 for the
    // second; as UTF-8 it would take six bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 0x480)), "\xd5\xbe\xb5\xe3");
    const unsigned char date[] = {0x15, 0x4c, 0x35, 0x01};  // 20270101 little-endian
    EXPECT_EQ(std::memcmp(p + 0x44c, date, 4), 0);
    // Only the low byte is looked at here; the whole integers are compared through the named
    // members further down.
    EXPECT_EQ(p[0x598], 3);
    EXPECT_EQ(p[0x59c], 1);
    // The host's own header agrees with the offsets.
    EXPECT_EQ(cmd.iInitDate, 20270101);
    EXPECT_EQ(cmd.iProductType, 3);
    EXPECT_EQ(cmd.iLoadModel, 1);
    EXPECT_EQ(cmd.iCmdCode, 0);
    // Every byte the plug-in does not read is zero, none left from before.
    for (size_t i = 0; i < 0x405; ++i) ASSERT_EQ(p[i], 0) << i;
    // The station takes 16 bytes from 0x480, so the gap starts at 0x490 and runs up to the product
    // type at 0x598.
    for (size_t i = 0x490; i < 0x598; ++i) ASSERT_EQ(p[i], 0) << i;
}

// Both values are exactly 16 bytes, the full width of their fields, so no terminator follows them.
// They have to be read with a length; read as C strings they would run on into the next bytes.
TEST(HostAccessCmdRecord, FullWidthPasswordAndStationKeepNoNul) {
    tagChannelSettings s = Settings();
    s.szOpPassword = "0123456789abcdef";
    s.szOpStation = "STATION-16-BYTES";
    tagAccessCmd cmd;
    std::string error;
    ASSERT_TRUE(FillAccessCmd(s, &cmd, &error)) << error;
    EXPECT_EQ(std::string(cmd.szOpPassword, 16), "0123456789abcdef");
    EXPECT_EQ(std::string(cmd.szOpStation, 16), "STATION-16-BYTES");
    // The next field starts right after, untouched by the full one.
    EXPECT_EQ(std::string(cmd.szOpStation - 16, 16), "0123456789abcdef");
}

TEST(HostAccessCmdRecord, ValuesThatDoNotFitAreRefusedByName) {
    const struct {
        // edit spoils one field of a valid Settings(). Password and station may use 16 bytes,
        // while branch and operator stop at 15 because a NUL has to follow. Nine characters of two
        // GBK bytes make the 18 of the station case.
        void (*edit)(tagChannelSettings*);
        const char* fragment;
    } cases[] = {
        {[](tagChannelSettings* s) { s->szServers = std::string(67, 'x'); },
         "servers is 67 bytes in the local code page; the record holds at most 66"},
        {[](tagChannelSettings* s) { s->szOperatorNo = std::string(16, '1'); },
         "operator_no is 16 bytes in the local code page; the record holds at most 15"},
        {[](tagChannelSettings* s) { s->szOpBranchNo = std::string(16, '1'); }, "op_branch_no is 16 bytes"},
        {[](tagChannelSettings* s) { s->szOpPassword = std::string(17, 'p'); },
         "op_password is 17 bytes in the local code page; the record holds at most 16"},
        {[](tagChannelSettings* s) { s->szOpStation = "九个汉字九个汉字九"; }, "op_station is 18 bytes"},
        {[](tagChannelSettings* s) { s->szOperatorNo = "op\xf0\x9f\x98\x80"; },
         "operator_no holds a character that the local code page (GBK) cannot carry"},
        // What follows the NUL would never reach the plug-in.
        {[](tagChannelSettings* s) { s->szOpStation = std::string("st\0x", 4); }, "op_station holds a NUL byte"},
    };
    for (const auto& c : cases) {
        tagChannelSettings s = Settings();
        c.edit(&s);
        // cmd is left uninitialised, so the zeros checked below have to come from the refused call
        // itself.
        tagAccessCmd cmd;
        std::string error;
        EXPECT_FALSE(FillAccessCmd(s, &cmd, &error)) << c.fragment;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        // Nothing half-written is left behind.
        const unsigned char* p = Raw(cmd);
        for (size_t i = 0; i < sizeof cmd; ++i) ASSERT_EQ(p[i], 0) << c.fragment << " at " << i;
    }
}

TEST(HostAccessCmdRecord, ServersUseTheWholeFieldBeforeTheCommandCode) {
    tagChannelSettings s = Settings();
    s.szServers = std::string(66, 's');
    tagAccessCmd cmd;
    std::string error;
    ASSERT_TRUE(FillAccessCmd(s, &cmd, &error)) << error;
    // 66 bytes from 0x405 end at 0x446 and leave 0x447 for the NUL. 1005 is 0x3ED, so its low byte
    // is not zero: if the command code overlapped the terminator, the text read next would come
    // out longer than 66.
    WriteCmdInt(&cmd, kOffsetCmdCode, ACCESS_CMD_SIGN_OUT);
    EXPECT_EQ(std::string(cmd.szServers), std::string(66, 's'));
    EXPECT_EQ(cmd.iCmdCode, 1005);
    EXPECT_EQ(ReadCmdInt(&cmd, kOffsetCmdCode), 1005);
    // A negative value has to come back with its sign.
    WriteCmdInt(&cmd, kOffsetCmdCode, -2);
    EXPECT_EQ(ReadCmdInt(&cmd, kOffsetCmdCode), -2);
}

}  // namespace
