// The loader reads StartOfferBat/TransParam.xml beside the running test
// executable; every case holds the directory's lock while its file exists.
#include "startup/TransParamXml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "core/AccessOrvoImpl.h"
#include "rapidjson/document.h"
#include "tests/support/ExeDirFileLock.h"
#include "tests/support/FakeConfig.h"
#include "tests/support/Gbk.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/RecordingHost.h"

namespace {

using orvo_test::RecordingHost;
using orvo_test::Utf8ToGbk;
using Members = std::map<std::string, std::string>;

// The order is part of what the cases check, since they compare the loader's whole text and not
// its members one by one. The two error members are left out here because Rendered appends them
// with fixed values.
const char* const kMemberOrder[] = {
    "clear_date",      "en_exchange_type", "operator_no",     "trans_name",   "trans_config", "report_status",
    "order_num",       "business_num",     "confirm_num",     "other_config", "en_seat_no",   "en_stock_type",
    "pubdata_num",     "en_branch_no",     "transplat_type",  "sysnode_id",   "queue_type",   "en_confirm_num",
    "en_business_num", "other_config1",    "en_entrust_prop", "trader_id",
};

// The text the loader renders for the given members (all others empty).
std::string Rendered(const Members& members) {
    // Members are looked up by walking kMemberOrder, because the map itself would iterate
    // alphabetically. Values are pasted in as they stand, so a case must give them already
    // JSON-escaped. With just clear_date set to 1 the text begins
    // [{"clear_date":"1","en_exchange_type":"", and so on.
    std::string out = "[{";
    for (const char* name : kMemberOrder) {
        auto it = members.find(name);
        out += "\"" + std::string(name) + "\":\"" + (it == members.end() ? "" : it->second) + "\",";
    }
    // The comma left behind by the last loop pass joins the list to error_no, and error_info is a
    // single space, not an empty text.
    out += "\"error_no\":\"0\",\"error_info\":\" \"}]";
    return out;
}

// EXPECT is used because gtest's ASSERT macros need a function that returns void.
std::string ExeDir() {
    std::string dir;
    EXPECT_TRUE(GetExeDirectory(dir));
    return dir;
}

// Gives each case a work object for channel ch1 and exclusive use of the parameter file, which
// does not exist until the case writes it.
class TransParamXmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = ExeDir();
        // The constructor blocks in flock until any other test process lets go, so nothing may
        // touch the file before this line.
        m_lock = std::make_unique<orvo_test::ExeDirFileLock>();
        // A fatal failure in SetUp keeps the test body from running, so no case works on the file
        // without the lock.
        ASSERT_TRUE(m_lock->Held());
        ::mkdir((dir + "/StartOfferBat").c_str(), 0755);
        m_path = dir + "/StartOfferBat/TransParam.xml";
        // A run that was killed may have left its file behind, and the missing-file case depends
        // on a clean start.
        std::remove(m_path.c_str());
        orvo_test::InstallRecordingLog();
        CAccessOrvoImplProbe::SetTransName(m_obj, "ch1");
    }
    void TearDown() override {
        // A case's CFakeConfig is a local of the test body and is gone by now, while m_obj lives
        // on until the fixture is destroyed.
        CAccessOrvoImplProbe::Detach(m_obj);
        // The file goes before the lock does. In the other order, this call could delete the file
        // that the next process has just written.
        std::remove(m_path.c_str());
        m_lock.reset();
    }
    // Binary mode passes the bytes on unchanged, and truncation lets one case write several files
    // in turn. The stream closes on return, so a following Load sees the full content.
    void WriteFile(const std::string& content) {
        std::ofstream f(m_path, std::ios::binary | std::ios::trunc);
        f << content;
    }
    std::string Load() { return CAccessOrvoImplProbe::LoadTransParamXml(m_obj); }

    CAccessOrvoImpl m_obj;
    std::string m_path;
    std::unique_ptr<orvo_test::ExeDirFileLock> m_lock;
};

// The name becomes part of the gtest name, so it must be unique and made of letters, digits or
// underscores. The expected values are the bytes as rendered, including JSON escapes.
struct XmlCase {
    const char* name;
    std::string transName;  // UTF-8; the work object holds it in GBK
    std::string xml;
    Members expected;
};

// Cases that need a different declaration, a DOCTYPE or an unclosed root write their document out
// themselves.
std::string Doc(const std::string& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROWDATA>\n" + rows + "</ROWDATA>\n";
}

// The row cases pin down how values build up. Columns are taken in document order until a
// TRANS_NAME differs from the channel, which drops the rest of that row but keeps what came
// before. Later rows add to the same result until a matching row has a non-empty CLEAR_DATE; that
// row is still read to its end. So the rows "first" without a date and "second" yield both
// trans_config and other_config, while after a row with CLEAR_DATE 1 the row with CLEAR_DATE 2
// changes nothing.
std::vector<XmlCase> RowCases() {
    // An expected member that is missing means an empty text, so each entry also states which
    // columns must not be filled. In the broken document the elements are never closed and the
    // value a&b ends at the stray ampersand, giving a.
    return {
        {"AllColumnsOfMatchingRow",
         "ch1",
         Doc("<ROW><TRANS_NAME>ch1</TRANS_NAME><CLEAR_DATE>20240102</CLEAR_DATE>"
             "<EN_EXCHANGE_TYPE>1,2</EN_EXCHANGE_TYPE><OPERATOR_NO>op</OPERATOR_NO>"
             "<TRANS_CONFIG>a=1;b=2</TRANS_CONFIG><REPORT_STATUS>rs</REPORT_STATUS><ORDER_NUM>7</ORDER_NUM>"
             "<BUSINESS_NUM>8</BUSINESS_NUM><CONFIRM_NUM>9</CONFIRM_NUM><OTHER_CONFIG>o=1</OTHER_CONFIG>"
             "<EN_SEAT_NO>001,002</EN_SEAT_NO><EN_STOCK_TYPE>st</EN_STOCK_TYPE><PUBDATA_NUM>10</PUBDATA_NUM>"
             "<EN_BRANCH_NO>8888</EN_BRANCH_NO><TRANSPLAT_TYPE>F</TRANSPLAT_TYPE><SYSNODE_ID>sn</SYSNODE_ID>"
             "<QUEUE_TYPE>qt</QUEUE_TYPE><EN_CONFIRM_NUM>ec</EN_CONFIRM_NUM><EN_BUSINESS_NUM>eb</EN_BUSINESS_NUM>"
             "<OTHER_CONFIG1>p=2</OTHER_CONFIG1><EN_ENTRUST_PROP>ep</EN_ENTRUST_PROP><TRADER_ID>ti</TRADER_ID>"
             "<UNKNOWN_COLUMN>x</UNKNOWN_COLUMN></ROW>\n"),
         {{"trans_name", "ch1"},     {"clear_date", "20240102"},  {"en_exchange_type", "1,2"},
          {"operator_no", "op"},     {"trans_config", "a=1;b=2"}, {"report_status", "rs"},
          {"order_num", "7"},        {"business_num", "8"},       {"confirm_num", "9"},
          {"other_config", "o=1"},   {"en_seat_no", "001,002"},   {"en_stock_type", "st"},
          {"pubdata_num", "10"},     {"en_branch_no", "8888"},    {"transplat_type", "F"},
          {"sysnode_id", "sn"},      {"queue_type", "qt"},        {"en_confirm_num", "ec"},
          {"en_business_num", "eb"}, {"other_config1", "p=2"},    {"en_entrust_prop", "ep"},
          {"trader_id", "ti"}}},
        {"CommentsAndCommentElementsSkipped",
         "ch1",
         Doc("<!-- before -->\n<comment><CLEAR_DATE>bad</CLEAR_DATE></comment>\n"
             "<ROW><!-- inside --><TRANS_NAME>ch1</TRANS_NAME><!-- between -->"
             "<comment>x</comment><TRANS_CONFIG>t</TRANS_CONFIG><CLEAR_DATE>1</CLEAR_DATE></ROW>\n<!-- after -->\n"),
         {{"trans_name", "ch1"}, {"trans_config", "t"}, {"clear_date", "1"}}},
        {"EmptyAndElementColumnsAreEmpty",
         "ch1",
         Doc("<ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG/><OTHER_CONFIG></OTHER_CONFIG>"
             "<OTHER_CONFIG1><X>inner</X></OTHER_CONFIG1><CLEAR_DATE>1</CLEAR_DATE></ROW>\n"),
         {{"trans_name", "ch1"}, {"clear_date", "1"}}},
        {"QuoteAndBackslashEscaped",
         "ch1",
         Doc("<ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG>a=\"q\";b=c:\\d\\</TRANS_CONFIG>"
             "<CLEAR_DATE>1</CLEAR_DATE></ROW>\n"),
         {{"trans_name", "ch1"}, {"trans_config", "a=\\\"q\\\";b=c:\\\\d\\\\"}, {"clear_date", "1"}}},
        {"NoRows", "ch1", Doc(""), {}},
        {"NoRowOfTheChannelKeepsLastTransName",
         "ch1",
         Doc("<ROW><TRANS_NAME>other1</TRANS_NAME><CLEAR_DATE>1</CLEAR_DATE></ROW>\n"
             "<ROW><TRANS_NAME>other2</TRANS_NAME><TRANS_CONFIG>t</TRANS_CONFIG></ROW>\n"),
         {{"trans_name", "other2"}}},
        {"MatchingRowWithoutClearDateGoesOn",
         "ch1",
         Doc("<ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG>first</TRANS_CONFIG><CLEAR_DATE></CLEAR_DATE></ROW>\n"
             "<ROW><TRANS_NAME>ch1</TRANS_NAME><OTHER_CONFIG>second</OTHER_CONFIG></ROW>\n"),
         {{"trans_name", "ch1"}, {"trans_config", "first"}, {"other_config", "second"}}},
        {"ColumnsBeforeAMismatchingNameStay",
         "ch1",
         Doc("<ROW><TRANS_CONFIG>early</TRANS_CONFIG><TRANS_NAME>other</TRANS_NAME><CLEAR_DATE>1</CLEAR_DATE>"
             "</ROW>\n"),
         {{"trans_name", "other"}, {"trans_config", "early"}}},
        {"RowWithoutTransNameReadAsMatching",
         "ch1",
         Doc("<ROW><TRANS_CONFIG>t</TRANS_CONFIG><CLEAR_DATE>5</CLEAR_DATE></ROW>\n"),
         {{"trans_config", "t"}, {"clear_date", "5"}}},
        {"RowsAfterClearDateNotRead",
         "ch1",
         Doc("<ROW><TRANS_NAME>ch1</TRANS_NAME><CLEAR_DATE>1</CLEAR_DATE><TRANS_CONFIG>a</TRANS_CONFIG></ROW>\n"
             "<ROW><TRANS_NAME>ch1</TRANS_NAME><CLEAR_DATE>2</CLEAR_DATE><TRANS_CONFIG>b</TRANS_CONFIG></ROW>\n"),
         {{"trans_name", "ch1"}, {"clear_date", "1"}, {"trans_config", "a"}}},
        {"ChineseTransNameMatchesGbk",
         "通道一",
         Doc("<ROW><TRANS_NAME>别的</TRANS_NAME><CLEAR_DATE>1</CLEAR_DATE></ROW>\n"
             "<ROW><TRANS_NAME>通道一</TRANS_NAME><TRANS_CONFIG>名=值</TRANS_CONFIG><CLEAR_DATE>2</CLEAR_DATE>"
             "</ROW>\n"),
         // trans_name comes back in GBK; the other values stay UTF-8.
         {{"trans_name", Utf8ToGbk("通道一")}, {"trans_config", "名=值"}, {"clear_date", "2"}}},
        {"DeclaredEncodingIgnored",
         "ch1",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><ROWDATA><ROW><TRANS_NAME>ch1</TRANS_NAME>"
         "<TRANS_CONFIG>名</TRANS_CONFIG><CLEAR_DATE>1</CLEAR_DATE></ROW></ROWDATA>",
         {{"trans_name", "ch1"}, {"trans_config", "名"}, {"clear_date", "1"}}},
        {"BrokenDocumentRecovered",
         "ch1",
         "<ROWDATA><ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG>a&b</TRANS_CONFIG><CLEAR_DATE>1</CLEAR_DATE>",
         {{"trans_name", "ch1"}, {"trans_config", "a"}, {"clear_date", "1"}}},
    };
}

// Every parameter gets its own fixture object, so the lock is taken and the file removed anew for
// each case.
class TransParamXmlRowsTest : public TransParamXmlTest, public ::testing::WithParamInterface<XmlCase> {};

TEST_P(TransParamXmlRowsTest, RendersTheChannelsRow) {
    const XmlCase& c = GetParam();
    // Replaces the ch1 from SetUp. The conversion matters for the Chinese channel; ASCII names
    // have the same bytes in GBK.
    CAccessOrvoImplProbe::SetTransName(m_obj, Utf8ToGbk(c.transName));
    WriteFile(c.xml);
    const std::string text = Load();
    // Comparing the whole text also shows that an unknown column adds no member.
    EXPECT_EQ(text, Rendered(c.expected));
    // Having no rows, no matching row or a document that needed recovery is not reported as an
    // error.
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, TransParamXmlRowsTest, ::testing::ValuesIn(RowCases()),
                         [](const ::testing::TestParamInfo<XmlCase>& info) { return info.param.name; });

// A real JSON parser undoes the escaping here, so this checks the meaning where the row cases
// check the bytes. The character reference &#9; puts a tab in the value, which JSON does not allow
// unescaped inside a string.
TEST_F(TransParamXmlTest, EscapedValueComesBackUnchangedWhenParsed) {
    WriteFile(Doc("<ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG>k=\"v\\w\"&#9;;</TRANS_CONFIG></ROW>\n"));
    const std::string text = Load();
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsArray());
    ASSERT_EQ(doc.Size(), 1u);
    EXPECT_STREQ(doc[0]["trans_config"].GetString(), "k=\"v\\w\"\t;");
}

// SetUp has removed the file, and the lock keeps other processes from placing one meanwhile.
TEST_F(TransParamXmlTest, MissingFileLogsTheFileName) {
    EXPECT_EQ(Load(), "");
    const auto lines = orvo_test::LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::make_pair(int(LOG_LEVEL_ERROR), std::string("打开文件失败:[TransParam.xml]")));
}

// The three names differ from ROWDATA in case, by one letter too many and by one too few, so
// neither a case-blind nor a prefix comparison would pass.
TEST_F(TransParamXmlTest, RootMustBeNamedRowdataExactly) {
    for (const char* root : {"RowData", "ROWDATAX", "ROWDAT"}) {
        // SetUp runs once for the whole loop; without this the second root would find two logged
        // lines.
        RecordingHost::Instance().Clear();
        // The row inside matches the channel, so the root's name alone accounts for the empty
        // result.
        WriteFile(std::string("<") + root + "><ROW><TRANS_NAME>ch1</TRANS_NAME></ROW></" + root + ">");
        EXPECT_EQ(Load(), "") << root;
        const auto lines = orvo_test::LoggedLines();
        ASSERT_EQ(lines.size(), 1u) << root;
        EXPECT_EQ(lines[0],
                  std::make_pair(int(LOG_LEVEL_ERROR), std::string("文件节点ROWDATA不存在:[TransParam.xml]")));
    }
}

// With no document to look at, the load ends before the check of the root and logs the same text
// as for a missing file.
TEST_F(TransParamXmlTest, EmptyFileGivesNoDocument) {
    WriteFile("");
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(RecordingHost::Instance().CountLogs("打开文件失败:[TransParam.xml]", LOG_LEVEL_ERROR), 1u);
}

TEST_F(TransParamXmlTest, ExternalEntityIsNotRead) {
    const std::string secret = ExeDir() + "/StartOfferBat/secret.txt";
    {
        // The inner scope closes the stream before Load. Otherwise the text could still sit in the
        // buffer, and its absence from the result would prove nothing.
        std::ofstream f(secret);
        f << "secret-content";
    }
    WriteFile("<?xml version=\"1.0\"?>\n<!DOCTYPE ROWDATA [ <!ENTITY ext SYSTEM \"file://" + secret +
              "\"> <!ENTITY net SYSTEM \"http://127.0.0.1:1/x\"> ]>\n"
              "<ROWDATA><ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG>&ext;</TRANS_CONFIG>"
              "<OTHER_CONFIG>a&ext;b</OTHER_CONFIG><OTHER_CONFIG1>&net;</OTHER_CONFIG1>"
              "<CLEAR_DATE>1</CLEAR_DATE></ROW></ROWDATA>\n");
    const std::string text = Load();
    // TearDown removes just the parameter file, so this one is deleted here, before the checks.
    std::remove(secret.c_str());
    // A value ends at the first entity reference: a&ext;b gives a, and the two columns that hold
    // nothing but a reference come out empty.
    EXPECT_EQ(text, Rendered({{"trans_name", "ch1"}, {"other_config", "a"}, {"clear_date", "1"}}));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("secret")));
}

// Each entity refers ten times to the one before it, so the size grows tenfold per level: l0 has
// 30 characters, l1 stands for 300 and l2 for 3000.
TEST_F(TransParamXmlTest, EntityExpansionBombStaysSmall) {
    std::string dtd = "<!ENTITY l0 \"lollollollollollollollollollol\">";
    for (int i = 1; i <= 12; ++i) {
        std::string body;
        for (int k = 0; k < 10; ++k) body += "&l" + std::to_string(i - 1) + ";";
        dtd += "<!ENTITY l" + std::to_string(i) + " \"" + body + "\">";
    }
    WriteFile("<?xml version=\"1.0\"?>\n<!DOCTYPE ROWDATA [" + dtd +
              "]>\n<ROWDATA><ROW><TRANS_NAME>ch1</TRANS_NAME><TRANS_CONFIG>&l12;</TRANS_CONFIG>"
              "<OTHER_CONFIG>x&l12;</OTHER_CONFIG><CLEAR_DATE>1</CLEAR_DATE></ROW></ROWDATA>\n");
    const std::string text = Load();
    // Fully expanded the entity would be 30 * 10^12 bytes.
    EXPECT_LT(text.size(), 4096u);
    // An empty result would pass the size check too, so these two checks make sure that the row
    // was really rendered.
    EXPECT_THAT(text, ::testing::StartsWith("[{\"clear_date\":"));
    EXPECT_THAT(text, ::testing::HasSubstr("\"trans_name\":\"ch1\""));
}

// The preset text shows that the directory is overwritten, not appended to.
TEST(ExeDirectory, IsThePathUpToTheLastSlash) {
    std::string dir = "unchanged";
    int err = 0;
    ASSERT_TRUE(GetExeDirectory(dir, &err));
    EXPECT_EQ(err, 0);
    char path[4096] = {0};
    // readlink writes no terminating NUL; the zeroed buffer with one byte held back supplies it.
    ASSERT_GT(::readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
    const std::string full(path);
    // The slash itself is dropped, so /a/b/test gives /a/b and callers add their own separator.
    EXPECT_EQ(dir, full.substr(0, full.rfind('/')));
}

// libxml2 gives comment nodes the name "comment", so a check by name skips both real comments and
// elements called comment.
TEST(SkipXmlComment, StopsAtTheFirstNodeNotNamedComment) {
    EXPECT_EQ(SkipXmlComment(nullptr), nullptr);
    const char xml[] = "<r><!--a--><comment/><!--b--><x/><!--c--></r>";
    xmlDocPtr doc = xmlReadMemory(xml, sizeof(xml) - 1, nullptr, "UTF-8", 0);
    ASSERT_NE(doc, nullptr);
    // The first child is the comment a. The walk passes it, the comment element and the comment b,
    // and stops at x.
    xmlNodePtr first = xmlDocGetRootElement(doc)->children;
    xmlNodePtr x = SkipXmlComment(first);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(x->name), "x");
    // After x there is just the comment c, so the walk runs off the end of the list and yields
    // null.
    EXPECT_EQ(SkipXmlComment(x->next), nullptr);
    // The nodes belong to the document, so x must not be used after this.
    xmlFreeDoc(doc);
}

}  // namespace

namespace {

// Follows a channel with a Chinese name from the file into the configuration. The section and the
// branch number arrive in GBK, the entrust property keeps its UTF-8 bytes, and TRANS_CONFIG is
// split into key and value pairs, both in GBK.
TEST_F(TransParamXmlTest, GetTransParamAppliesTheFileOfAChineseChannel) {
    const std::string section = Utf8ToGbk("通道一");
    CAccessOrvoImplProbe::SetTransName(m_obj, section);
    orvo_test::CFakeConfig config;
    config.PutInt(section, "load_model", 1);
    // The object is given a pointer, so the config must outlive the GetTransParam call.
    CAccessOrvoImplProbe::SetConfig(m_obj, &config);
    WriteFile(
        Doc("<ROW><TRANS_NAME>通道一</TRANS_NAME><CLEAR_DATE>20270101</CLEAR_DATE>"
            "<EN_BRANCH_NO>营业部</EN_BRANCH_NO><EN_ENTRUST_PROP>属性</EN_ENTRUST_PROP>"
            "<TRANS_CONFIG>trade_dll=t.dll;名=值</TRANS_CONFIG><OTHER_CONFIG/><OTHER_CONFIG1/></ROW>\n"));
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    EXPECT_EQ(config.Text(section, "en_branch_no"), Utf8ToGbk("营业部"));
    EXPECT_EQ(config.Text(section, "en_entrust_prop"), "属性");
    EXPECT_EQ(config.Text(section, Utf8ToGbk("名")), Utf8ToGbk("值"));
    // The date steers the reading of rows but is not written to the configuration.
    EXPECT_FALSE(config.Has(section, "clear_date"));
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
}

// Every text member the file renders is written, an absent one as empty,
// in the stage's order; the numbers and the config texts only when given.
TEST_F(TransParamXmlTest, GetTransParamWritesEveryTextMemberOfTheFile) {
    orvo_test::CFakeConfig config;
    config.PutInt("ch1", "load_model", 1);
    CAccessOrvoImplProbe::SetConfig(m_obj, &config);
    WriteFile(orvo_test::QuietTransParamXml());
    EXPECT_EQ(m_obj.GetTransParam(), 0);
    // The vectors are compared in order and in length, so a further write, such as one for
    // trans_name or order_num, would fail the case.
    const std::vector<orvo_test::CFakeConfig::Write> expected = {
        {"ch1", "en_exchange_type", "", 's'}, {"ch1", "en_seat_no", "", 's'},     {"ch1", "en_branch_no", "", 's'},
        {"ch1", "report_status", "", 's'},    {"ch1", "en_stock_type", "", 's'},  {"ch1", "transplat_type", "F", 's'},
        {"ch1", "en_entrust_prop", "", 's'},  {"ch1", "en_confirm_num", "", 's'}, {"ch1", "en_business_num", "", 's'},
    };
    EXPECT_EQ(config.Writes(), expected);
}

}  // namespace
