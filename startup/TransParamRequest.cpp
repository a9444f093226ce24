// The offer-parameter request: one message on the push connection, the
// answer's body handed back as it came. The answer is judged by the caller
// (its return code included); an empty text means no body was had.
#include <string>

#include "core/AccessOrvoImpl.h"
#include "messaging/BackOfficeFunctions.h"
#include "messaging/TextHelpers.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "startup/StartupExchange.h"
#include "startup/StartupRequest.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"
#include "support/SdkRef.h"

namespace {

const tagExchangeTexts kTransParamExchange = {
    "获取报盘参数，发送功能[%s]失败！错误信息：%s。",
    "获取报盘参数，接受功能[%s]响应失败！错误信息：%s。",
};

}  // namespace

std::string CAccessOrvoImpl::_RequestTransParam() {
    const char* szSection = m_szTransName;

    rapidjson::StringBuffer body;
    rapidjson::Writer<rapidjson::StringBuffer> writer(body);
    WriteOperatorHead(writer, m_pConfig, szSection);
    const std::string strTransName = AnsiToUtf8(m_szTransName);
    writer.Key("trans_name");
    writer.String(strTransName.c_str(), static_cast<rapidjson::SizeType>(strTransName.size()));
    writer.Key("system_id");
    writer.Int(0);
    const int iProductType = ProductTypeOf(m_pConfig, szSection);
    if (iProductType == kProductTypeBranch) {
        writer.Key("branch_no");
        writer.Int(kBranchNoOfProductBranch);
    }
    writer.EndObject();

    const char* szFunction = BackOfficeFunction(BO_REQUEST_TRANS_PARAM, iProductType);

    CSdkRef<r7sdk::IR7Message> msg = AdoptSdkRef(SdkNewMessage(0, szFunction, 1));
    if (msg == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "获取报盘参数，创建ESB消息失败!");
        return std::string();
    }
    msg->SetService("qvbroker.dqs");
    tagAnswerBytes answer;
    if (!ExchangeStartupRequest(msg.get(), m_pConnection[CONN_PUSH], szFunction, body, kTransParamExchange, &answer)) {
        return std::string();
    }

    // The answer is judged by the caller, so whether it loads is not asked.
    msg->SetBuffer(answer.lpData, answer.iLen);
    int iBodyLen = 0;
    const char* pBody = msg->GetBody(&iBodyLen);
    if (pBody == nullptr || iBodyLen <= 0) {
        return std::string();
    }
    return std::string(pBody, static_cast<size_t>(iBodyLen));
}
