// The seat tables: one request for the channel's seats, two tables with one
// row per answer element in answer order ("seats_point": 9-byte tagSeatPoint,
// "seatno_int": 20-byte tagSeatNoInt) and their common row count
// "seats_count", skipped rows included.
//
// A rebuild first takes the earlier tables' entries back to 0 and only then
// releases them, so no published entry names a released table, neither while
// the rebuild runs nor after it failed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "PublishedRecords.h"
#include "core/AccessOrvoImpl.h"
#include "messaging/BackOfficeFunctions.h"
#include "messaging/JsonHelpers.h"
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

// The error text is always logged converted.
bool SeatReturnCodeOk(r7sdk::IR7Message* pMsg) {
    const int iReturnCode = pMsg->GetReturnCode();
    const int iErrorNo = pMsg->GetErrorNo();
    const std::string strErrorInfo = Utf8ToAnsi(TextOrEmpty(pMsg->GetErrorInfo()));
    if (iReturnCode != 0) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性返回错误，返回码：%d，错误号：%d,错误信息：%s", iReturnCode, iErrorNo,
                strErrorInfo.c_str());
        return false;
    }
    return true;
}

const tagExchangeTexts kSeatExchange = {
    "获取席位属性，发送功能[%s]失败!错误信息：%s！",
    "获取席位属性，发送功能[%s]响应失败，错误信息：%s！",
};

const tagTableAnswerTexts kSeatAnswer = {
    "获取席位属性，发送功能[%s]响应，获取包体数据失败，错误信息：%s！",
    "获取席位属性，发送功能[%s]响应，获取业务体内容失败，错误信息：%s！",
    &SeatReturnCodeOk,
    "获取席位属性，解析json应答包失败！",
    "获取席位属性，返回业务包体为空！",
    "获取席位属性，返回的json应答包非数组格式！",
};

// Writes the body, which names its own function and repeats the password as
// stored; gives that function.
const char* WriteSeatRequest(CConfigInterface* pConfig, const char* szSection, rapidjson::StringBuffer* pBody) {
    rapidjson::Writer<rapidjson::StringBuffer> writer(*pBody);
    WriteOperatorHead(writer, pConfig, szSection);
    const char* szFunction = BackOfficeFunction(BO_REQUEST_SEAT, ProductTypeOf(pConfig, szSection));
    writer.Key("function_str");
    writer.String(szFunction);
    writer.Key("en_exchange_type");
    writer.String(ConfigText(pConfig, szSection, "en_exchange_type", ""));
    writer.Key("action_in");
    writer.String("3");
    writer.Key("seat_no");
    writer.String("");
    writer.Key("menu_id");
    writer.Int(101206);
    writer.Key("op_password");
    writer.String(ConfigText(pConfig, szSection, "op_password", ""));
    writer.EndObject();
    return szFunction;
}

// Fills one zeroed row of each table from its answer element, field by
// field; a field that is missing ends the row with what it holds so far.
void ReadSeatRow(const rapidjson::Value& elem, const CFilterList& filter, tagSeatPoint* pSeat, tagSeatNoInt* pSeatNo) {
    tagSeatPoint& seat = *pSeat;
    tagSeatNoInt& seatNo = *pSeatNo;

    const rapidjson::Value* pField = nullptr;
    if (CheckJsonMember(elem, "seat_no", JSON_MEMBER_STRING, &pField) != 0) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性，解析席位号失败！");
        return;
    }
    char szSeat[32] = {0};
    CopyField(szSeat, sizeof(szSeat) - 1, pField->GetString());
    // "," + seat + ",", cut to 31 bytes: a long seat number loses its
    // closing comma.
    char szKey[32];
    size_t nKey = 0;
    szKey[nKey++] = ',';
    for (const char* p = szSeat; *p != '\0' && nKey < sizeof(szKey) - 1; ++p) {
        szKey[nKey++] = *p;
    }
    if (nKey < sizeof(szKey) - 1) {
        szKey[nKey++] = ',';
    }
    if (!filter.Contains(std::string_view(szKey, nKey))) {
        return;
    }
    CopyField(seat.szSeatNo, sizeof(seat.szSeatNo) - 1, szSeat);

    if (CheckJsonMember(elem, "seat_prop", JSON_MEMBER_STRING, &pField) != 0) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性，解析席位属性失败！");
        return;
    }
    seat.cSeatProp = pField->GetString()[0];

    if (CheckJsonMember(elem, "branch_no", JSON_MEMBER_INT, &pField) != 0) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性，解析营业部号失败，席位号: %s。", seat.szSeatNo);
        return;
    }
    seatNo.iBranchNo = pField->GetInt();
    CopyField(seatNo.szSeatNo, sizeof(seatNo.szSeatNo) - 1, szSeat);

    if (CheckJsonMember(elem, "trustee_seat_no", JSON_MEMBER_STRING, &pField) != 0) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性，解析trustee_seat_no字段失败，席位号: %s。", seat.szSeatNo);
        return;
    }
    CopyField(seatNo.szTrusteeSeatNo, sizeof(seatNo.szTrusteeSeatNo) - 1, pField->GetString());

    HostLog(LOG_LEVEL_DETAIL, "获取席位属性，席位号: %s, 席位属性: %c。", seat.szSeatNo, seat.cSeatProp);
}

}  // namespace

int CAccessOrvoImpl::_GetSeatProp() {
    const char* szSection = m_szTransName;

    const std::string strPlatType(ConfigText(m_pConfig, szSection, "transplat_type", "0"));
    if (strPlatType[0] == 'E' || strPlatType[0] == 'A') {
        HostLog(LOG_LEVEL_PROGRESS, "获取席位属性，账户和DCOM报盘业务不需要获取席位属性：%s！", strPlatType.c_str());
        return 0;
    }

    rapidjson::StringBuffer body;
    const char* szFunction = WriteSeatRequest(m_pConfig, szSection, &body);

    CSdkRef<r7sdk::IR7Message> msg = AdoptSdkRef(SdkNewMessage(0, nullptr, 1));
    if (msg == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性，创建消息体失败！");
        return -1;
    }
    msg->SetService("qvbroker.sps");
    tagAnswerBytes answer;
    rapidjson::Document doc;
    if (!ExchangeStartupRequest(msg.get(), m_pConnection[CONN_PUSH], szFunction, body, kSeatExchange, &answer) ||
        !CheckTableAnswer(msg.get(), answer, szFunction, kSeatAnswer, &doc)) {
        return -1;
    }

    const unsigned nRows = doc.Size();
    if (_AllocSeatTables(nRows) == -1) {
        return -1;
    }

    // Without a seat list from the configuration no row is examined.
    const char* szSeats = m_pConfig->GetString(szSection, "en_seat_no", "");
    if (szSeats != nullptr) {
        char szFilter[2048];
        std::snprintf(szFilter, sizeof(szFilter), ",%s,", szSeats);
        const CFilterList filter(szFilter);

        for (unsigned i = 0; i < nRows; ++i) {
            ReadSeatRow(doc[i], filter, &m_pSeatsPoint[i], &m_pSeatNoInt[i]);
        }
    }

    m_pConfig->SetPtrValue(szSection, "seats_point", reinterpret_cast<std::intptr_t>(m_pSeatsPoint));
    m_pConfig->SetPtrValue(szSection, "seatno_int", reinterpret_cast<std::intptr_t>(m_pSeatNoInt));
    m_pConfig->SetInt(szSection, "seats_count", static_cast<int>(nRows));
    return 0;
}

int CAccessOrvoImpl::_AllocSeatTables(const unsigned& nRows) {
    if (m_pSeatsPoint != nullptr || m_pSeatNoInt != nullptr) {
        m_pConfig->SetPtrValue(m_szTransName, "seats_point", 0);
        m_pConfig->SetPtrValue(m_szTransName, "seatno_int", 0);
        m_pConfig->SetInt(m_szTransName, "seats_count", 0);
    }
    delete[] m_pSeatsPoint;
    m_pSeatsPoint = nullptr;
    delete[] m_pSeatNoInt;
    m_pSeatNoInt = nullptr;

    m_pSeatNoInt = new (std::nothrow) tagSeatNoInt[nRows]();
    m_pSeatsPoint = new (std::nothrow) tagSeatPoint[nRows]();
    if (m_pSeatNoInt == nullptr || m_pSeatsPoint == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "获取席位属性，创建营业部前缀对象数组失败。");
        return -1;
    }
    return 0;
}
