// The offer parameters from the local file StartOfferBat/TransParam.xml beside
// the executable, rendered as the back office answers them: a JSON array
// holding one object whose members are all strings.
//
// The file is read as UTF-8 whatever it declares, in recovery mode, blanks
// dropped. It is local input, but the parser never reaches the network,
// substitutes no entity and loads no DTD, so an external entity names
// nothing that gets read and an entity-expansion bomb stays the size of its
// text (an entity reference keeps only its own unexpanded text).
#include "startup/TransParamXml.h"

#include <libxml/parser.h>

#include <cstring>

#include "core/AccessOrvoImpl.h"
#include "messaging/TextHelpers.h"
#include "platform/win32/WinCodePage.h"
#include "platform/win32/WinModule.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "support/HostCalls.h"

namespace {

constexpr const char* kFileName = "TransParam.xml";

// The columns in the order of their members in the rendered object; the last
// two members are fixed texts.
enum Column {
    COL_CLEAR_DATE,
    COL_EN_EXCHANGE_TYPE,
    COL_OPERATOR_NO,
    COL_TRANS_NAME,
    COL_TRANS_CONFIG,
    COL_REPORT_STATUS,
    COL_ORDER_NUM,
    COL_BUSINESS_NUM,
    COL_CONFIRM_NUM,
    COL_OTHER_CONFIG,
    COL_EN_SEAT_NO,
    COL_EN_STOCK_TYPE,
    COL_PUBDATA_NUM,
    COL_EN_BRANCH_NO,
    COL_TRANSPLAT_TYPE,
    COL_SYSNODE_ID,
    COL_QUEUE_TYPE,
    COL_EN_CONFIRM_NUM,
    COL_EN_BUSINESS_NUM,
    COL_OTHER_CONFIG1,
    COL_EN_ENTRUST_PROP,
    COL_TRADER_ID,
    COL_COUNT
};

struct ColumnName {
    const char* szElement;
    const char* szMember;
};

const ColumnName kColumns[COL_COUNT] = {
    {"CLEAR_DATE", "clear_date"},
    {"EN_EXCHANGE_TYPE", "en_exchange_type"},
    {"OPERATOR_NO", "operator_no"},
    {"TRANS_NAME", "trans_name"},
    {"TRANS_CONFIG", "trans_config"},
    {"REPORT_STATUS", "report_status"},
    {"ORDER_NUM", "order_num"},
    {"BUSINESS_NUM", "business_num"},
    {"CONFIRM_NUM", "confirm_num"},
    {"OTHER_CONFIG", "other_config"},
    {"EN_SEAT_NO", "en_seat_no"},
    {"EN_STOCK_TYPE", "en_stock_type"},
    {"PUBDATA_NUM", "pubdata_num"},
    {"EN_BRANCH_NO", "en_branch_no"},
    {"TRANSPLAT_TYPE", "transplat_type"},
    {"SYSNODE_ID", "sysnode_id"},
    {"QUEUE_TYPE", "queue_type"},
    {"EN_CONFIRM_NUM", "en_confirm_num"},
    {"EN_BUSINESS_NUM", "en_business_num"},
    {"OTHER_CONFIG1", "other_config1"},
    {"EN_ENTRUST_PROP", "en_entrust_prop"},
    {"TRADER_ID", "trader_id"},
};

bool NameIs(const xmlNode* pNode, const char* szName) {
    return pNode->name != nullptr && xmlStrcmp(pNode->name, reinterpret_cast<const xmlChar*>(szName)) == 0;
}

int FindColumn(const xmlNode* pNode) {
    for (int i = 0; i < COL_COUNT; ++i) {
        if (NameIs(pNode, kColumns[i].szElement)) {
            return i;
        }
    }
    return -1;
}

// The text of the column's first child; empty when it has none, when that
// child is an element or when it holds no content.
std::string ColumnValue(const xmlNode* pColumn) {
    const xmlNode* pChild = pColumn->children;
    if (pChild == nullptr || pChild->type == XML_ELEMENT_NODE || pChild->content == nullptr) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(pChild->content));
}

// The parser's own diagnostics would go to standard error; the plug-in
// writes nothing there, and the failures it cares about it logs itself.
void DropXmlError(void*, xmlErrorPtr) {}

// Frees the context and the document on every path.
struct XmlReadGuard {
    xmlParserCtxtPtr pCtxt = nullptr;
    xmlDocPtr pDoc = nullptr;
    ~XmlReadGuard() {
        if (pDoc != nullptr) {
            xmlFreeDoc(pDoc);
        }
        if (pCtxt != nullptr) {
            xmlFreeParserCtxt(pCtxt);
        }
    }
};

}  // namespace

bool GetExeDirectory(std::string& strDir, int* pErr) {
    char szPath[261] = {0};
    const unsigned long nLen = GetModuleFileNameA(nullptr, szPath, sizeof(szPath));
    if (nLen == 0) {
        if (pErr != nullptr) {
            *pErr = GetLastErrorCode();
        }
        return false;
    }
    // This platform separates directories with '/'.
    char* pSlash = std::strrchr(szPath, '/');
    if (pSlash != nullptr) {
        *pSlash = '\0';
    }
    strDir = szPath;
    return true;
}

int GetLastErrorCode() { return static_cast<int>(GetLastError()); }

xmlNodePtr SkipXmlComment(xmlNodePtr pNode) {
    while (pNode != nullptr && pNode->name != nullptr && NameIs(pNode, "comment")) {
        pNode = pNode->next;
    }
    return pNode;
}

std::string CAccessOrvoImpl::_LoadTransParamXml() {
    std::string strDir;
    // Without the executable's directory the path would point at the root of
    // the file system; nothing is read then.
    if (!GetExeDirectory(strDir)) {
        HostLog(LOG_LEVEL_ERROR, "打开文件失败:[%s]", kFileName);
        return std::string();
    }
    const std::string strPath = strDir + "/StartOfferBat/" + kFileName;

    xmlKeepBlanksDefault(0);
    XmlReadGuard doc;
    doc.pCtxt = xmlNewParserCtxt();
    if (doc.pCtxt != nullptr) {
        doc.pCtxt->sax->serror = &DropXmlError;
        // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR or XML_PARSE_HUGE:
        // entities stay references, no DTD is fetched, the parser's limits hold.
        doc.pDoc = xmlCtxtReadFile(doc.pCtxt, strPath.c_str(), "UTF-8",
                                   XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    }
    if (doc.pDoc == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "打开文件失败:[%s]", kFileName);
        return std::string();
    }

    xmlNodePtr pRoot = SkipXmlComment(xmlDocGetRootElement(doc.pDoc));
    if (pRoot == nullptr || !NameIs(pRoot, "ROWDATA")) {
        HostLog(LOG_LEVEL_ERROR, "文件节点ROWDATA不存在:[%s]", kFileName);
        return std::string();
    }

    // Held across rows: a later row's column replaces an earlier one's.
    std::string values[COL_COUNT];
    for (xmlNodePtr pRow = SkipXmlComment(pRoot->children); pRow != nullptr && values[COL_CLEAR_DATE].empty();
         pRow = SkipXmlComment(pRow->next)) {
        for (xmlNodePtr pCol = SkipXmlComment(pRow->children); pCol != nullptr; pCol = SkipXmlComment(pCol->next)) {
            const int iCol = FindColumn(pCol);
            if (iCol < 0) {
                continue;
            }
            values[iCol] = ColumnValue(pCol);
            if (iCol == COL_TRANS_NAME) {
                if (IsUtf8(values[iCol].c_str(), 0)) {
                    values[iCol] = Utf8ToAnsiStr(values[iCol]);
                }
                if (values[iCol] != m_szTransName) {
                    break;  // another channel's row
                }
            }
        }
    }

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writer.StartObject();
    for (int i = 0; i < COL_COUNT; ++i) {
        writer.Key(kColumns[i].szMember);
        writer.String(values[i].c_str(), static_cast<rapidjson::SizeType>(values[i].size()));
    }
    writer.Key("error_no");
    writer.String("0");
    writer.Key("error_info");
    writer.String(" ");
    writer.EndObject();
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}
