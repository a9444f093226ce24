// Hostile input to the start-up stage: configuration texts at and past their
// limits, answers nested deeply, huge, or of the wrong types everywhere, and
// TransParam.xml files with outside DTDs, invalid UTF-8 or 100 MB of rows.
// Each must end in the stage's own result, never in a crash or a hang.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PublishedRecords.h"
#include "rapidjson/document.h"
#include "startup/TransParamXml.h"
#include "tests/support/Gbk.h"
#include "tests/support/StartupFixture.h"

namespace {

using orvo_test::StartupFixture;
using orvo_test::Utf8ToGbk;

// One offer-parameter element with the three texts given.
std::string Offer(const std::string& trans, const std::string& other = "", const std::string& other1 = "") {
    // The three texts go into the JSON as they are, without escaping, so an argument holding a
    // quote or a backslash changes the document itself. Raw bytes such as \xFF pass through
    // untouched. Offer("t=1", "b=2") gives one element with trans_config t=1, other_config b=2 and
    // an empty other_config1, so all three fields are present even when only one is under test.
    return "[{\"trans_config\":\"" + trans + "\",\"other_config\":\"" + other + "\",\"other_config1\":\"" + other1 +
           "\"}]";
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

class HostileAnswerTest : public StartupFixture {
protected:
    // The base fixture must be set up first, as Put writes into the configuration it provides.
    // Derived fixtures that override SetUp have to call this one to keep the entry.
    void SetUp() override {
        StartupFixture::SetUp();
        Put("trade_dll", "libtrade.so");
    }
};

// --- configuration texts at and past their limits ----------------------------

struct LimitCase {
    // Doubles as the suffix of the generated test name, so it must be unique in the list and made
    // of letters and digits only.
    const char* name;
    std::string body;
    int result;
    std::string storedKey;  // stored in the section, with storedValue
    std::string storedValue;
};

// A failing case puts a short good pair before the bad one, so the test can tell that the pairs
// already read stay stored. With "a=1;" and then a 256-byte key, the result is -7 and a still
// reads 1. The code names the text that overflowed: -7 for trans_config, -9 for other_config, -11
// for other_config1.
std::vector<LimitCase> LimitCases() {
    // Each limit is tested from both sides: 255 bytes is the longest key accepted and 2047 bytes
    // the longest value, and one byte more is refused.
    const std::string k255(255, 'k'), k256(256, 'k'), v2047(2047, 'v'), v2048(2048, 'v');
    // 127 two-byte GBK characters are 254 bytes (381 in UTF-8); 128 are 256.
    const std::string zh127 = Repeat("\xE4\xB8\xAD", 127), zh128 = Repeat("\xE4\xB8\xAD", 128);
    // ThousandsOfPairs shows that the limits apply to each key and value and not to the text:
    // 20000 repeats of a 10-byte pair make 200000 bytes, the same key returns every time, and the
    // pair after them is still stored.
    return {
        {"KeyOf255Bytes", Offer("a=1;" + k255 + "=x"), 0, k255, "x"},
        {"KeyOf256BytesInTransConfig", Offer("a=1;" + k256 + "=x"), -7, "a", "1"},
        {"KeyOf256BytesInOtherConfig", Offer("t=1", "b=2;" + k256 + "=x"), -9, "b", "2"},
        {"KeyOf256BytesInOtherConfig1", Offer("t=1", "", "c=3;" + k256), -11, "c", "3"},
        {"ValueOf2047Bytes", Offer("a=" + v2047), 0, "a", v2047},
        {"ValueOf2048Bytes", Offer("z=0;a=" + v2048), -7, "z", "0"},
        {"KeyLimitCountsLocalCodePageBytes", Offer(zh127 + "=1;" + zh128 + "=2"), -7, Utf8ToGbk(zh127), "1"},
        {"ThousandsOfPairs", Offer(Repeat("key=value;", 20000) + "last=1"), 0, "last", "1"},
    };
}

class ConfigTextLimitTest : public HostileAnswerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ConfigTextLimitTest, ResultAndWhatWasStoredFirst) {
    const LimitCase& c = GetParam();
    m_push.Answer(c.body);
    EXPECT_EQ(m_obj.GetTransParam(), c.result);
    // Checked for failures as well as successes, since a refused text does not undo the pairs
    // stored before it.
    EXPECT_EQ(Text(c.storedKey), c.storedValue);
    if (c.result != 0) {
        EXPECT_EQ(Count("缓存溢出"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ConfigTextLimitTest, ::testing::ValuesIn(LimitCases()),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// --- answers: nesting, size and types ----------------------------------------

enum Step { OFFER, BRANCH, SEAT };

struct AnswerCase {
    const char* name;
    Step step;
    std::string body;
    int result;
    const char* line;  // a fragment of the failure line; empty for success
};

// The brackets balance, so the text is well-formed JSON of twice depth bytes and a refusal cannot
// come from bad syntax.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The object is returned without its closing brace, so that a caller can append more fields before
// closing it. Used alone it needs "}" added, or the answer is malformed and tests something else.
// The two large integers sit just outside 32 bits: 4294967296 is one more than the unsigned
// maximum, -2147483649 one less than INT_MIN.
std::string WrongTypes() {
    // Every field the three steps read, with a type other than the one read.
    return "{\"en_exchange_type\":1,\"en_seat_no\":[\"001\"],\"en_branch_no\":{},\"report_status\":null,"
           "\"transplat_type\":true,\"clear_date\":\"20270101\",\"order_num\":1.5,\"pubdata_num\":1e3,"
           "\"business_num\":4294967296,\"confirm_num\":-2147483649,\"en_entrust_prop\":0,"
           "\"branch_no\":\"8888\",\"contract_prefix\":7,\"rpt_branch_id\":[1],\"seat_no\":123,"
           "\"seat_prop\":false,\"trustee_seat_no\":{\"a\":1}";
}

// For the offer step -6 covers both a body that does not parse and one without trans_config, so
// the log fragment tells the two apart. A wrong type gives the code of its own field: the -11 case
// supplies empty strings for the first two texts so that the step gets as far as other_config1.
std::vector<AnswerCase> AnswerCases() {
    const std::string wrong = WrongTypes();
    // 99999 full rows and one empty object make 100000 elements, so the last row has no fields at
    // all.
    const std::string manyRows = "[" + Repeat("{\"branch_no\":1,\"seat_no\":\"001\"},", 99999) + "{}]";
    return {
        {"OfferNestedTenThousandDeep", OFFER, Nested(10000), -6, "解析json文件失败"},
        {"BranchNestedTenThousandDeep", BRANCH, Nested(10000), -1, "解析json应答包失败"},
        {"SeatNestedTenThousandDeep", SEAT, Nested(10000), -1, "解析json应答包失败"},
        {"OfferNestedInsideAnElement", OFFER, "[{\"trans_config\":" + Nested(5000) + "}]", -6, "解析json文件失败"},
        {"OfferArrayOfAMillionNonObjects", OFFER, "[" + Repeat("0,", 999999) + "0]", -6, "没有trans_config字段"},
        {"OfferWrongTypesEverywhere", OFFER, "[" + wrong + ",\"trans_config\":[]}]", -7, "trans_config参数失败"},
        {"OfferWrongTypeForOtherConfig1", OFFER,
         "[" + wrong +
             ",\"trans_config\":\"\",\"other_config\":\"\","
             "\"other_config1\":5}]",
         -11, "other_config1"},
        {"BranchWrongTypesEverywhere", BRANCH, "[" + wrong + "},7,\"x\",null,[]]", 0, ""},
        {"SeatWrongTypesEverywhere", SEAT, "[" + wrong + "},7,\"x\",null,[]]", 0, ""},
        {"BranchHundredThousandRows", BRANCH, manyRows, 0, ""},
        {"SeatHundredThousandRows", SEAT, manyRows, 0, ""},
        {"BranchRootIsAString", BRANCH, "\"[1]\"", -1, "获取营业部前缀"},
        {"SeatRootIsANumber", SEAT, "12", -1, "获取席位属性"},
        {"OfferBodyCutShort", OFFER, "[{\"trans_config\":\"a=1", -6, "解析json文件失败"},
        {"OfferInvalidUtf8InTexts", OFFER, Offer("k\xFF\xFE=\xC0\x80;\xED\xA0\x80=1"), 0, ""},
    };
}

class HostileAnswerCaseTest : public HostileAnswerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HostileAnswerCaseTest, GivesTheStepsOwnResult) {
    const AnswerCase& c = GetParam();
    // The answer has to be in place before the step is called, because the step's result is taken
    // as soon as it returns.
    m_push.Answer(c.body);
    int result = 0;
    // GetTransParam is called on the object directly, the two table steps through the probe.
    switch (c.step) {
        case OFFER:
            result = m_obj.GetTransParam();
            break;
        case BRANCH:
            result = CAccessOrvoImplProbe::GetBrachTable(m_obj);
            break;
        case SEAT:
            result = CAccessOrvoImplProbe::GetSeatProp(m_obj);
            break;
    }
    EXPECT_EQ(result, c.result);
    if (*c.line != '\0') {
        EXPECT_GE(Count(c.line, LOG_LEVEL_ERROR), 1u) << "no failure line naming " << c.line;
    }
    // Elements that are not objects count too: the wrong-types answers hold an object, 7, "x",
    // null and [], so the published count must be 5.
    if (c.result == 0 && c.step != OFFER) {
        // The table published is the object's own, with one row per element.
        const char* countKey = c.step == BRANCH ? "branch_count" : "seats_count";
        // RapidJSON's default parser is recursive, but the deeply nested bodies all expect a
        // failure and never get here.
        rapidjson::Document doc;
        doc.Parse(c.body.c_str(), c.body.size());
        ASSERT_TRUE(doc.IsArray());
        EXPECT_EQ(Text(countKey), std::to_string(doc.Size()));
        // Both arms are cast to const void* because the two tables have different element types
        // and the conditional needs a common one.
        const void* pTable = c.step == BRANCH ? static_cast<const void*>(CAccessOrvoImplProbe::BranchInfo(m_obj))
                                              : static_cast<const void*>(CAccessOrvoImplProbe::SeatsPoint(m_obj));
        // The configuration carries the table's address as an integer, so this compares identity,
        // not contents.
        EXPECT_EQ(m_config.GetPtrValue(kSection, c.step == BRANCH ? "branch_info" : "seats_point"),
                  reinterpret_cast<std::intptr_t>(pTable));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileAnswerCaseTest, ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

// Every row of a wrong-typed answer stays zero: nothing of the wrong values
// reaches the tables.
TEST_F(HostileAnswerTest, WrongTypedRowsLeaveTheTablesZero) {
    m_push.Answer("[" + WrongTypes() + "}]");
    ASSERT_EQ(CAccessOrvoImplProbe::GetBrachTable(m_obj), 0);
    const tagBranchInfo& branch = CAccessOrvoImplProbe::BranchInfo(m_obj)[0];
    EXPECT_EQ(branch.iBranchNo, 0);
    EXPECT_STREQ(branch.szContractPrefix, "");
    EXPECT_STREQ(branch.szRptBranchId, "");

    // The same digits as the row's seat_no, which is the number 123 and not a string. A loader
    // that turned numbers into text would find a match here and fill the row.
    Put("en_seat_no", "123");
    m_push.Answer("[" + WrongTypes() + "}]");
    ASSERT_EQ(CAccessOrvoImplProbe::GetSeatProp(m_obj), 0);
    EXPECT_STREQ(CAccessOrvoImplProbe::SeatsPoint(m_obj)[0].szSeatNo, "");
    EXPECT_EQ(CAccessOrvoImplProbe::SeatNoInt(m_obj)[0].iBranchNo, 0);
    EXPECT_EQ(Count("解析席位号失败", LOG_LEVEL_ERROR), 1u);
}

// Wrong types for the plain fields are skipped without a line: only the
// well-typed required texts get through.
TEST_F(HostileAnswerTest, WrongTypedPlainFieldsAreNotWritten) {
    // The three required texts are valid but empty, so the step succeeds and adds no pairs of its
    // own.
    m_push.Answer("[" + WrongTypes() + ",\"trans_config\":\"\",\"other_config\":\"\",\"other_config1\":\"\"}]");
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    for (const char* key :
         {"en_exchange_type", "en_seat_no", "en_branch_no", "report_status", "transplat_type", "clear_date",
          "order_num", "pubdata_num", "business_num", "confirm_num", "en_entrust_prop"}) {
        // Has is used instead of reading a value, since an entry written as empty or zero would
        // also be wrong.
        EXPECT_FALSE(m_config.Has(kSection, key)) << key;
    }
}

// --- TransParam.xml -----------------------------------------------------------

// A temporary folder that goes with the test.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal. On failure the path stays empty, which HostileXmlTest checks in
        // SetUp.
        char szTemplate[] = "/tmp/orvo-hostile-XXXXXX";
        const char* sz = ::mkdtemp(szTemplate);
        m_path = sz != nullptr ? sz : "";
    }
    ~TempDir() {
        if (!m_path.empty()) {
            // The error_code overload keeps remove_all from throwing on a file system error, which
            // in a destructor would end the process.
            std::error_code error;
            std::filesystem::remove_all(m_path, error);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

class HostileXmlTest : public HostileAnswerTest {
protected:
    void SetUp() override {
        HostileAnswerTest::SetUp();
        // The XML path is fixed beside the executable and so shared by every user of that folder.
        // The lock is taken before the path is touched and kept until TearDown has removed the
        // link.
        m_lock = std::make_unique<orvo_test::ExeDirFileLock>();
        ASSERT_TRUE(m_lock->Held());
        ASSERT_FALSE(m_temp.Path().empty());
        std::string dir;
        ASSERT_TRUE(GetExeDirectory(dir));
        ::mkdir((dir + "/StartOfferBat").c_str(), 0755);
        m_path = dir + "/StartOfferBat/TransParam.xml";
        // A link left by an interrupted run would make symlink in Place fail, as it does not
        // replace an existing name.
        std::remove(m_path.c_str());
        // With this set, GetTransParam takes its rows from the file, which is why the XML tests
        // give m_push no answer.
        PutInt("load_model", 1);
    }
    void TearDown() override {
        // Removes the link, not its target, and must come before the lock is released, or another
        // holder's link could be deleted. The target goes later, with m_temp.
        std::remove(m_path.c_str());
        m_lock.reset();
        HostileAnswerTest::TearDown();
    }
    // The file lives in the temporary folder; the loader reaches it by a link.
    std::string Place(const std::string& name) {
        // The link may dangle at first: the caller creates the file by writing to the returned
        // path, and must do so before the loader runs. Call it once per test, since a second
        // symlink on the same path fails.
        const std::string target = m_temp.Path() + "/" + name;
        EXPECT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
        return target;
    }
    // Binary mode and truncation leave exactly the given bytes in the file, which the invalid
    // UTF-8 test depends on.
    void Write(const std::string& file, const std::string& content) {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f << content;
    }
    // Whether any entry written to the configuration holds the fragment.
    bool Written(const std::string& fragment) const {
        for (const auto& w : m_config.Writes()) {
            if (w.value.find(fragment) != std::string::npos || w.key.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir m_temp;
    std::string m_path;
    std::unique_ptr<orvo_test::ExeDirFileLock> m_lock;
};

// The end of a row, without its closing tag. The caller writes TRANS_NAME and EN_SEAT_NO before it
// and </ROW> after it.
const char kRowTail[] =
    "<CLEAR_DATE>20270101</CLEAR_DATE><TRANS_CONFIG>trade_dll=libtrade.so</TRANS_CONFIG>"
    "<OTHER_CONFIG>o=1</OTHER_CONFIG><OTHER_CONFIG1>p=2</OTHER_CONFIG1>";

TEST_F(HostileXmlTest, OutsideDtdAndParameterEntitiesAreNotLoaded) {
    const std::string secret = "TOP-SECRET-DTD-CONTENT";
    // The DTD really exists and can be read, so an empty result comes from the loader not fetching
    // it. It defines leak directly and pe through the parameter entity p, and the document points
    // to it twice: as its external subset and through %remote;.
    Write(m_temp.Path() + "/evil.dtd",
          "<!ENTITY leak \"" + secret + "\"><!ENTITY % p \"<!ENTITY pe '" + secret + "'>\"> %p;");
    Write(Place("TransParam.xml"), "<?xml version=\"1.0\"?>\n<!DOCTYPE ROWDATA SYSTEM \"file://" + m_temp.Path() +
                                       "/evil.dtd\" [ <!ENTITY % remote SYSTEM \"file://" + m_temp.Path() +
                                       "/evil.dtd\"> %remote; ]>\n"
                                       "<ROWDATA><ROW><TRANS_NAME>ch</TRANS_NAME><EN_SEAT_NO>&leak;&pe;</EN_SEAT_NO>" +
                                       kRowTail + "</ROW></ROWDATA>");
    // The row is read; the references stay unexpanded and read as empty.
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_EQ(Text("trade_dll"), "libtrade.so");
    EXPECT_EQ(Text("en_seat_no"), "");
    // Searches every key and value written, so the text would be found even if it landed in an
    // entry other than en_seat_no.
    EXPECT_FALSE(Written(secret));
}

TEST_F(HostileXmlTest, InvalidUtf8IsRecoveredOrRefused) {
    Write(Place("TransParam.xml"), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROWDATA><ROW>"
                                               "<TRANS_NAME>ch</TRANS_NAME><EN_SEAT_NO>\xD6\xD0\xFF\xFE\xC0\x80"
                                               "</EN_SEAT_NO>") +
                                       kRowTail + "</ROW></ROWDATA>");
    // Recovery keeps the row; the bad bytes arrive replaced, never raw.
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_EQ(Text("trade_dll"), "libtrade.so");
    // Only the pair FF FE is looked for, which can never occur in valid UTF-8. What the parser
    // puts in its place is left open.
    EXPECT_EQ(Text("en_seat_no").find("\xFF\xFE"), std::string::npos);
}

// 100 MB of other channels' rows before the channel's own (ORVO_HOSTILE_XML_MB
// sets another size). The loader reads the whole file and still finds its row.
TEST_F(HostileXmlTest, HundredMegabytesOfRows) {
    const char* szMb = std::getenv("ORVO_HOSTILE_XML_MB");
    // The shift turns megabytes into bytes: 100 becomes 104857600. Text that is not a number reads
    // as 0, which leaves only the channel's own row.
    const size_t nBytes = static_cast<size_t>(szMb != nullptr ? std::atoi(szMb) : 100) << 20;
    const std::string target = Place("TransParam.xml");
    {
        // The inner block closes the stream, so buffered rows reach the file before GetTransParam
        // opens it.
        std::ofstream f(target, std::ios::binary | std::ios::trunc);
        f << "<?xml version=\"1.0\"?>\n<ROWDATA>\n";
        const std::string filler(1000, 'x');
        size_t nWritten = 0;
        // The loop counts bytes, not rows, and may overshoot by part of one row. At a little over
        // 1070 bytes each, 100 MB takes roughly 97000 rows.
        for (size_t i = 0; nWritten < nBytes; ++i) {
            std::string row = "<ROW><TRANS_NAME>other" + std::to_string(i) + "</TRANS_NAME><TRANS_CONFIG>" + filler +
                              "</TRANS_CONFIG></ROW>\n";
            f << row;
            nWritten += row.size();
        }
        // The channel's row comes last, so it is found only if the loader gets through all the
        // filler before it.
        f << "<ROW><TRANS_NAME>ch</TRANS_NAME><EN_SEAT_NO>001</EN_SEAT_NO>" << kRowTail << "</ROW>\n</ROWDATA>\n";
        ASSERT_TRUE(f.good());
    }
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_EQ(Text("en_seat_no"), "001");
    EXPECT_EQ(Text("trade_dll"), "libtrade.so");
}

}  // namespace
