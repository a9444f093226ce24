// The sign-in, sign-out and password-change command, and the two message
// accessors the host uses on what it received.
//
// The command is not sent on a connection: its packed bytes go to the host's
// deliver function and stay valid until the next command, Uninit or the
// destructor releases the message. The new password travels only in that
// body; nothing here logs or traces it.
#include <cstring>
#include <string>

#include "core/AccessOrvoImpl.h"
#include "messaging/TimeHelpers.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"

namespace {

const char kSignCommandFunction[] = "101";
const size_t kPasswordFieldSize = sizeof(tagAccessCmd::szOpPassword);

}  // namespace

int CAccessOrvoImpl::SendLoginCommand(const tagAccessCmd* pCmd, int hwnd) try {
    if (pCmd == nullptr) {
        return -1;
    }

    rapidjson::StringBuffer buffer(nullptr, 256);
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer, nullptr, 32);
    writer.StartArray();
    writer.StartObject();
    writer.Key("init_date");
    writer.Int(GetCurrentDate());
    switch (pCmd->iCmdCode) {
        case ACCESS_CMD_SIGN_IN:
            HostLog(LOG_LEVEL_PROGRESS, "发送【签到】指令, transname[%s].\n", m_szTransName);
            writer.Key("refbusi_code");
            writer.String("0001");
            writer.Key("password_new");
            writer.String("");
            break;
        case ACCESS_CMD_SIGN_OUT:
            HostLog(LOG_LEVEL_PROGRESS, "发送【签退】指令, transname[%s].\n", m_szTransName);
            writer.Key("refbusi_code");
            writer.String("0002");
            writer.Key("password_new");
            writer.String("");
            break;
        case ACCESS_CMD_CHANGE_PASSWORD: {
            HostLog(LOG_LEVEL_PROGRESS, "发送【变更签到密码】指令, transname[%s].\n", m_szTransName);
            // The field may be full without a NUL.
            const char* pPassword = pCmd->szOpPassword;
            size_t nPassword = 0;
            while (nPassword < kPasswordFieldSize && pPassword[nPassword] != '\0') {
                ++nPassword;
            }
            writer.Key("refbusi_code");
            writer.String("0003");
            writer.Key("password_new");
            writer.String(pPassword, static_cast<rapidjson::SizeType>(nPassword));
            break;
        }
        default:
            break;
    }
    writer.Key("hwnd");
    writer.Int(hwnd);
    writer.EndObject();
    writer.EndArray();

    if (m_pLoginMsg != nullptr) {
        m_pLoginMsg->Release();
        m_pLoginMsg = nullptr;
    }
    m_pLoginMsg = SdkNewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
    if (m_pLoginMsg == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "创建签到签退和变更消息体失败！");
        return -1;
    }
    m_pLoginMsg->AddRef();
    m_pLoginMsg->SetFunction(kSignCommandFunction);
    m_pLoginMsg->SetBody(buffer.GetString(), static_cast<int>(buffer.GetSize()), 1, 0, 0);
    int iPackedLen = 0;
    const void* pPacked = m_pLoginMsg->GetBuffer(&iPackedLen);
    if (pPacked == nullptr || iPackedLen <= 0) {
        return -1;
    }
    HostDeliver(pPacked, iPackedLen);
    return 0;
} catch (...) {
    return -1;
}

int CAccessOrvoImpl::UnpackMessage(r7sdk::IR7Message* pMsg, const void* lpData, int iLen) {
    if (pMsg == nullptr || lpData == nullptr) {
        return -1;
    }
    pMsg->Reset();
    return pMsg->SetBuffer(lpData, iLen);
}

const char* CAccessOrvoImpl::GetMessageFunction(r7sdk::IR7Message* pMsg) {
    if (pMsg == nullptr) {
        return nullptr;
    }
    return pMsg->GetFunction();
}
