// The offer-parameter request: one message on the push connection, the
// answer's body handed back as it came. The answer is judged by the caller
// (its return code included); an empty text means no body was had.
#include <string>

#include "core/AccessOrvoImpl.h"
#include "messaging/EsbMessaging.h"
#include "messaging/TextHelpers.h"
#include "plugin/HostLog.h"
#include "plugin/SdkFactory.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "startup/StartupRequest.h"

namespace {

constexpr int kAnswerTimeoutMs = 5000;

}  // namespace

std::string CAccessOrvoImpl::_RequestTransParam() {
    const char* szSection = m_szTransName;

    rapidjson::StringBuffer body;
    rapidjson::Writer<rapidjson::StringBuffer> writer(body);
    writer.StartObject();
    // Operator values go out in the bytes the configuration holds them in.
    for (const char* szKey : {"op_branch_no", "operator_no", "op_password", "op_station"}) {
        const char* szValue = ConfigText(m_pConfig, szSection, szKey, "");
        writer.Key(szKey);
        writer.String(szValue[0] != '\0' ? szValue : "unknown");
    }
    writer.Key("op_entrust_way");
    writer.String("4");
    const std::string strTransName = AnsiToUtf8(m_szTransName);
    writer.Key("trans_name");
    writer.String(strTransName.c_str(), static_cast<rapidjson::SizeType>(strTransName.size()));
    writer.Key("system_id");
    writer.Int(0);
    const int iProductType = m_pConfig->GetInt(szSection, "product_type", 1);
    if (iProductType == 3) {
        writer.Key("branch_no");
        writer.Int(30000);
    }
    writer.EndObject();

    const char* szFunction = iProductType == 4 ? "dqs.getItcuntbptransparam" : "315013";

    CScopedMessage msg(SdkNewMessage(0, szFunction, 1));
    if (msg.IsNull()) {
        HostLog(LOG_LEVEL_ERROR, "获取报盘参数，创建ESB消息失败!");
        return std::string();
    }
    msg->SetService("qvbroker.dqs");
    msg->SetFunction(szFunction);
    msg->SetBody(body.GetString(), static_cast<int>(body.GetSize()), 1, 0, 0);
    int iPackedLen = 0;
    const void* lpPacked = msg->GetBuffer(&iPackedLen);

    r7sdk::IR7Connection* pConnection = m_pConnection[CONN_PUSH];
    const int iHandle = SendESBMsg(pConnection, lpPacked, iPackedLen, 0, 0);
    if (iHandle <= 0) {
        HostLog(LOG_LEVEL_ERROR, "获取报盘参数，发送功能[%s]失败！错误信息：%s。", szFunction,
                ConnErrorText(pConnection, iHandle));
        return std::string();
    }

    void* lpAnswer = nullptr;
    int iAnswerLen = 0;
    const int iRecv = RecvESBMsg(pConnection, iHandle, &lpAnswer, &iAnswerLen, kAnswerTimeoutMs, 0);
    if (iRecv != 0) {
        HostLog(LOG_LEVEL_ERROR, "获取报盘参数，接受功能[%s]响应失败！错误信息：%s。", szFunction,
                ConnErrorText(pConnection, iRecv));
        return std::string();
    }

    msg->SetBuffer(lpAnswer, iAnswerLen);
    int iBodyLen = 0;
    const char* pBody = msg->GetBody(&iBodyLen);
    if (pBody == nullptr || iBodyLen <= 0) {
        return std::string();
    }
    return std::string(pBody, static_cast<size_t>(iBodyLen));
}
