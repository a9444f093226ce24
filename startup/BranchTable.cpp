// The branch-prefix table: one request naming the channel's first exchange
// type, one 24-byte record per element of the answer, published as
// "branch_info" (address) and "branch_count" (rows, filtered ones included).
//
// A rebuild first takes the earlier table's entries back to 0 and only then
// releases it, so no published entry names a released table, neither while
// the rebuild runs nor after it failed.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "PublishedRecords.h"
#include "core/AccessOrvoImpl.h"
#include "messaging/BackOfficeFunctions.h"
#include "messaging/TextHelpers.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "startup/AnswerFields.h"
#include "startup/FilterList.h"
#include "startup/StartupExchange.h"
#include "startup/StartupRequest.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"
#include "support/SdkRef.h"

namespace {

// The error text is logged as received when the return code and the error
// number are both 1, converted otherwise.
bool BranchReturnCodeOk(r7sdk::IR7Message* pMsg) {
    const int iReturnCode = pMsg->GetReturnCode();
    const std::string strErrorInfo(TextOrEmpty(pMsg->GetErrorInfo()));
    const int iErrorNo = pMsg->GetErrorNo();
    if (iReturnCode == 0) {
        return true;
    }
    const std::string strShown = iReturnCode == 1 && iErrorNo == 1 ? strErrorInfo : Utf8ToAnsi(strErrorInfo.c_str());
    HostLog(LOG_LEVEL_ERROR, "获取营业部前缀返回错误，返回码：%d，错误号：%d,错误信息：%s", iReturnCode, iErrorNo,
            strShown.c_str());
    return false;
}

const tagExchangeTexts kBranchExchange = {
    "获取营业部前缀，发送功能[%s]失败!错误信息：%s！",
    "获取营业部前缀，接收功能[%s]响应失败，错误信息：%s！",
};

// An answer that does not load and one without a body share a line.
const tagTableAnswerTexts kBranchAnswer = {
    "获取营业部前缀，接收功能[%s]响应，获取包体数据失败，错误信息：%s！",
    "获取营业部前缀，接收功能[%s]响应，获取包体数据失败，错误信息：%s！",
    &BranchReturnCodeOk,
    "获取营业部前缀，解析json应答包失败！",
    "获取营业部前缀，返回业务包体为空！",
    "获取营业部前缀，返回的json应答包非数组格式！",
};

// The body names the channel's first exchange type and repeats the operator
// number, cut to 15 bytes and without "unknown".
void WriteBranchRequest(CConfigInterface* pConfig, const char* szSection, rapidjson::StringBuffer* pBody) {
    rapidjson::Writer<rapidjson::StringBuffer> writer(*pBody);
    WriteOperatorHead(writer, pConfig, szSection);
    char szExchangeType[5] = {0};
    CopyField(szExchangeType, 4, ConfigText(pConfig, szSection, "en_exchange_type", ""));
    if (char* pComma = std::strchr(szExchangeType, ',')) {
        *pComma = '\0';
    }
    writer.Key("exchange_type");
    writer.String(szExchangeType);
    char szOperatorNo[16] = {0};
    CopyField(szOperatorNo, 15, ConfigText(pConfig, szSection, "operator_no", ""));
    writer.Key("operator_no");
    writer.String(szOperatorNo);
    writer.Key("branch_no");
    writer.Int(0);
    writer.EndObject();
}

// Fills one zeroed row from its answer element; a row whose branch the
// multi-centre filter rejects stays zero.
void ReadBranchRow(const rapidjson::Value& elem, bool bFilterOn, const CFilterList& filter, tagBranchInfo* pRow) {
    tagBranchInfo& row = *pRow;

    // A missing branch number, or one that is not a 32-bit integer, is 0.
    int iBranchNo = 0;
    IntMember(elem, "branch_no", &iBranchNo);

    if (bFilterOn) {
        // "," + decimal branch number + ","
        char szKey[16];
        szKey[0] = ',';
        char* pEnd = std::to_chars(szKey + 1, szKey + sizeof(szKey) - 1, iBranchNo).ptr;
        *pEnd++ = ',';
        if (!filter.Contains(std::string_view(szKey, static_cast<size_t>(pEnd - szKey)))) {
            HostLog(LOG_LEVEL_DETAIL,
                    "获取营业部前缀，因为启用了多通道, 营业部[%d]不在允许列表中, 该营业部无法正常申报和回报!",
                    iBranchNo);
            return;
        }
    }

    if (const char* szPrefix = StringMember(elem, "contract_prefix")) {
        CopyField(row.szContractPrefix, sizeof(row.szContractPrefix) - 1, szPrefix);
    }
    row.iBranchNo = iBranchNo;
    if (const char* szRpt = StringMember(elem, "rpt_branch_id")) {
        CopyField(row.szRptBranchId, sizeof(row.szRptBranchId) - 1, szRpt);
        HostLog(LOG_LEVEL_DETAIL, "收到营业部信息，营业部: %d, 申报营业部: %s。营业部前缀: %s", row.iBranchNo,
                row.szRptBranchId, row.szContractPrefix);
    } else {
        const std::string strBranchNo = std::to_string(iBranchNo);
        HostLog(LOG_LEVEL_DETAIL, "收到营业部信息，RptBranchID解析失败, 对应的营业部为：%s!", strBranchNo.c_str());
    }
}

}  // namespace

int CAccessOrvoImpl::_GetBrachTable() {
    const char* szTradeDll = ConfigText(m_pConfig, m_szTransName, "trade_dll", "");
    if (szTradeDll[0] == '\0') {
        HostLog(LOG_LEVEL_ERROR, "[CAccessOrvoImpl::_GetBrachTable]从配置对象中获取交易所插件失败!");
        return -1;
    }
    return _GetBranchPrefix();
}

int CAccessOrvoImpl::_GetBranchPrefix() {
    const char* szSection = m_szTransName;

    const std::string strPlatType(ConfigText(m_pConfig, szSection, "transplat_type", "0"));
    if (strPlatType[0] == 'E') {
        HostLog(LOG_LEVEL_PROGRESS, "获取营业部信息，账户报盘业务不需要营业部信息：%s！", strPlatType.c_str());
        return 0;
    }

    // The list is searched as read, spaces included.
    const std::string strBranches(ConfigText(m_pConfig, szSection, "en_branch_no", ""));
    char szFilter[2048];
    std::snprintf(szFilter, sizeof(szFilter), ",%s,", strBranches.c_str());
    std::string strTrimmed(strBranches);
    TrimSpace(&strTrimmed[0]);
    const bool bFilterOn = m_pConfig->GetInt(szSection, "multicenter", 0) == 1 && strTrimmed[0] != '\0';

    rapidjson::StringBuffer body(nullptr, 256);
    WriteBranchRequest(m_pConfig, szSection, &body);

    CSdkRef<r7sdk::IR7Message> msg = AdoptSdkRef(SdkNewMessage(0, nullptr, 1));
    if (msg == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "获取营业部前缀，创建ESB对象失败!");
        return -1;
    }
    msg->SetService("qvbroker.pbs");
    const char* szFunction = BackOfficeFunction(BO_REQUEST_BRANCH, ProductTypeOf(m_pConfig, szSection));
    tagAnswerBytes answer;
    rapidjson::Document doc;
    if (!ExchangeStartupRequest(msg.get(), m_pConnection[CONN_PUSH], szFunction, body, kBranchExchange, &answer) ||
        !CheckTableAnswer(msg.get(), answer, szFunction, kBranchAnswer, &doc)) {
        return -1;
    }

    if (m_pBranchInfo != nullptr) {
        m_pConfig->SetPtrValue(szSection, "branch_info", 0);
        m_pConfig->SetInt(szSection, "branch_count", 0);
        delete[] m_pBranchInfo;
        m_pBranchInfo = nullptr;
    }
    const rapidjson::SizeType nRows = doc.Size();
    m_pBranchInfo = new (std::nothrow) tagBranchInfo[nRows]();
    if (m_pBranchInfo == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "获取营业部前缀，创建营业部前缀对象数组失败。");
        return -1;
    }

    const CFilterList filter(bFilterOn ? szFilter : "");
    for (rapidjson::SizeType i = 0; i < nRows; ++i) {
        ReadBranchRow(doc[i], bFilterOn, filter, &m_pBranchInfo[i]);
    }

    m_pConfig->SetPtrValue(szSection, "branch_info", reinterpret_cast<std::intptr_t>(m_pBranchInfo));
    m_pConfig->SetInt(szSection, "branch_count", static_cast<int>(nRows));
    return 0;
}
