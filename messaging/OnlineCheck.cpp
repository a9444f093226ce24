// The online-check answer and the processed-record-number report with the
// check of its answer. Both sends go out on the push connection through
// SendESBMsg with flags 1 (no answer awaited) and no rate limit, so each is
// traced like every other message sent.
#include <climits>
#include <cstring>
#include <string>

#include "core/AccessOrvoImpl.h"
#include "messaging/BackOfficeFunctions.h"
#include "messaging/EsbMessaging.h"
#include "messaging/JsonHelpers.h"
#include "messaging/SafeJson.h"
#include "messaging/TextHelpers.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"
#include "support/SdkRef.h"

namespace {

const char kDqsService[] = "qvbroker.dqs";
const char kOnlineAnswerFunction[] = "dqs.putDqsRecvStatus";
const int kActionRecordNo = 6;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Leading white space, an optional sign, then the digits up to the first
// other character; 0 when no digit comes. Saturates at the int range rather
// than overflow.
int LeadingInt(const char* sz) {
    const char* p = sz;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = (*p == '-');
        ++p;
    }
    long long nValue = 0;
    while (*p >= '0' && *p <= '9') {
        if (nValue <= static_cast<long long>(INT_MAX) + 1) {
            nValue = nValue * 10 + (*p - '0');
        }
        ++p;
    }
    if (bNegative) {
        nValue = -nValue;
    }
    if (nValue > INT_MAX) {
        return INT_MAX;
    }
    if (nValue < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(nValue);
}

// A string member of the parsed root, copied as it is, or the fallback.
void WriteStringMemberOr(JsonWriter& writer, const rapidjson::Document& doc, const char* szName,
                         const char* szFallback) {
    if (doc.IsObject()) {
        rapidjson::Value::ConstMemberIterator it = doc.FindMember(szName);
        if (it != doc.MemberEnd() && it->value.IsString()) {
            writer.String(it->value.GetString(), it->value.GetStringLength());
            return;
        }
    }
    writer.String(szFallback);
}

}  // namespace

// Every operation below is called by the host; a failure raised inside
// (memory for a text) answers as the operation's failure and goes no further.
bool CAccessOrvoImpl::CheckOnline(r7sdk::IR7Message* pMsg) try {
    if (pMsg == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "检查在线失败, 入参pMsg为空!!!");
        return false;
    }
    r7sdk::IR7Connection* pPush = m_pConnection[CONN_PUSH];
    if (pPush == nullptr || (pPush->GetStatus() & r7sdk::kStatusRegistered) == 0) {
        return false;
    }
    int iBodyLen = 0;
    const char* pBody = pMsg->GetBody(&iBodyLen);
    if (pBody == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "检查在线获取包体数据失败！");
        return false;
    }

    rapidjson::Document doc;
    ParseJsonSafe(doc, pBody, iBodyLen > 0 ? static_cast<size_t>(iBodyLen) : 0);

    rapidjson::StringBuffer buffer(nullptr, 256);
    JsonWriter writer(buffer, nullptr, 32);
    writer.StartObject();
    writer.Key("trans_status");
    writer.String(doc.IsObject() && doc.HasMember("trans_status") ? "1" : "0");
    writer.Key("trans_name");
    WriteStringMemberOr(writer, doc, "trans_name", "-1");
    writer.Key("key_trans");
    WriteStringMemberOr(writer, doc, "key_trans", " ");
    writer.EndObject();

    CSdkRef<r7sdk::IR7Message> answer = AdoptSdkRef(SdkNewMessage(0, nullptr, r7sdk::kMessageTypeBusiness));
    if (answer == nullptr) {
        return false;
    }
    answer->SetService(kDqsService);
    answer->SetFunction(kOnlineAnswerFunction);
    answer->SetBody(buffer.GetString(), static_cast<int>(buffer.GetSize()), 1, 0, 0);
    int iPackedLen = 0;
    const void* pPacked = answer->GetBuffer(&iPackedLen);
    int iResult = SendESBMsg(pPush, pPacked, iPackedLen, r7sdk::kSendNoAnswer, 0);
    answer.reset();
    if (iResult > 0) {
        return true;
    }
    HostLog(LOG_LEVEL_ERROR, "发送心跳应答失败，返回错误：%s", TextOrEmpty(pPush->GetErrorMsg(iResult)));
    return false;
} catch (...) {
    return false;
}

int CAccessOrvoImpl::RecordProcessedNo(int iPubdataNum, const char* szBusinessNo, const char* szConfirmNo,
                                       int iMode) try {
    if (szBusinessNo == nullptr || szConfirmNo == nullptr) {
        return -1;
    }
    r7sdk::IR7Connection* pPush = m_pConnection[CONN_PUSH];
    if (m_pConfig == nullptr || pPush == nullptr || m_pRecordNoMsg == nullptr) {
        return -1;  // before Init or after Uninit
    }

    rapidjson::StringBuffer buffer(nullptr, 256);
    JsonWriter writer(buffer, nullptr, 32);
    writer.StartObject();
    writer.Key("operator_no");
    writer.String(TextOrEmpty(m_pConfig->GetString(m_szTransName, "operator_no", "")));
    writer.Key("trans_name");
    if (IsUtf8(m_szTransName, static_cast<unsigned>(std::strlen(m_szTransName)))) {
        writer.String(m_szTransName);
    } else {
        std::string name = AnsiToUtf8(m_szTransName);
        writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    }
    writer.Key("action_in");
    writer.Int(kActionRecordNo);
    writer.Key("business_num");
    writer.Int(iMode == 0 ? 0 : LeadingInt(szBusinessNo));
    writer.Key("confirm_num");
    writer.Int(iMode == 0 ? 0 : LeadingInt(szConfirmNo));
    writer.Key("pubdata_num");
    writer.Int(iPubdataNum);
    writer.Key("en_business_num");
    writer.String(szBusinessNo[0] == '\0' || iMode == 1 ? " " : szBusinessNo);
    writer.Key("en_confirm_num");
    writer.String(szConfirmNo[0] == '\0' || iMode == 1 ? " " : szConfirmNo);
    const int iProductType = ProductTypeOf(m_pConfig, m_szTransName);
    if (iProductType == kProductTypeBranch) {
        writer.Key("branch_no");
        writer.Int(kBranchNoOfProductBranch);
    }
    writer.EndObject();

    const char* szFunction = BackOfficeFunction(BO_REQUEST_RECORD_NO, iProductType);
    m_pRecordNoMsg->SetService(kDqsService);
    m_pRecordNoMsg->SetFunction(szFunction);
    m_pRecordNoMsg->SetBody(buffer.GetString(), static_cast<int>(buffer.GetSize()), 1, 0, 0);
    int iPackedLen = 0;
    const void* pPacked = m_pRecordNoMsg->GetBuffer(&iPackedLen);
    if (pPacked == nullptr || iPackedLen <= 0) {
        HostLog(LOG_LEVEL_ERROR, "获取已处理的记录号，获取二进制文件失败");
        return -1;
    }
    int iResult = SendESBMsg(pPush, pPacked, iPackedLen, r7sdk::kSendNoAnswer, 0);
    if (iResult <= 0) {
        HostLog(LOG_LEVEL_ERROR, "获取已处理的记录号,发送功能[%s]失败，返回错误：%s", szFunction,
                TextOrEmpty(pPush->GetErrorMsg(iResult)));
        return -1;
    }
    return iResult;
} catch (...) {
    return -1;
}

int CAccessOrvoImpl::OnRecordProcessedNoAns(r7sdk::IR7Message* pMsg) try {
    int iBodyLen = 0;
    const char* pBody = pMsg != nullptr ? pMsg->GetBody(&iBodyLen) : nullptr;
    if (pBody == nullptr || iBodyLen <= 0) {
        HostLog(LOG_LEVEL_ERROR, "记录已处理记录号功能响应，获取包体数据失败，包体长度：%d。", iBodyLen);
        return -2;
    }
    rapidjson::Document doc;
    ParseJsonSafe(doc, pBody, static_cast<size_t>(iBodyLen));
    int iCheck = CheckJsonArray(doc);
    if (iCheck != 0) {
        HostLog(LOG_LEVEL_ERROR, "记录已处理记录号功能响应，后台推送的json数据格式无效，错误码:%d。", iCheck);
        return -1;
    }
    int iCount = static_cast<int>(doc.Size());
    if (pMsg->GetReturnCode() != 0) {
        std::string error = Utf8ToAnsi(TextOrEmpty(pMsg->GetErrorInfo()));
        HostLog(LOG_LEVEL_ERROR, "记录已处理记录号功能[%s]响应, 返回错误信息：%s.", TextOrEmpty(pMsg->GetFunction()),
                error.c_str());
    }
    return iCount;
} catch (...) {
    return -1;
}
