// The last stage of Init: the channel's offer parameters, from the back
// office or from TransParam.xml, copied into the channel section with the
// pairs of their three configuration texts; the report mode checked against
// the trading plug-in; the send rate set; then the branch and seat tables.
//
// Every value lands in the configuration; the work object keeps none of it.
// Entries written before a failure stay written.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/AccessOrvoImpl.h"
#include "messaging/BackOfficeFunctions.h"
#include "messaging/SafeJson.h"
#include "messaging/SendSpeedLimiter.h"
#include "messaging/TextHelpers.h"
#include "startup/AnswerFields.h"
#include "startup/StartupRequest.h"
#include "support/HostCalls.h"

namespace {

constexpr int64_t kSendSpeedSlices = 20;

// One of the three configuration texts of an element, with its codes and
// the texts of its failures.
struct ConfigTextField {
    const char* szName;
    int iMissing;
    int iBad;
    const char* szMissingLine;
    const char* szNotStringLine;
    const char* szRefusedLine;
};

const ConfigTextField kConfigTexts[] = {
    {"trans_config", -6, -7, "获取报盘参数，业务包体中没有trans_config字段, 返回: %d!",
     "获取报盘参数，解析报盘trans_config参数失败, 返回: %d!",
     "获取报盘参数，处理功能[%s]响应，解析报盘trans_config参数失败, 返回: %d!"},
    {"other_config", -8, -9, "获取报盘参数，业务包体中没有other_config字段, 返回: %d!",
     "获取报盘参数，解析报盘other_config参数失败, 返回: %d!",
     "获取报盘参数，处理功能[%s]响应，解析报盘other_config参数失败, 返回: %d!"},
    {"other_config1", -10, -11, "获取报盘参数，业务包体中没有other_config1字段, 返回: %d!",
     "获取报盘参数，解析报盘other_config1参数失败, 返回: %d!",
     "获取报盘参数，处理功能[%s]响应，解析报盘other_config1参数失败, 返回: %d!"},
};

// The plain fields, in the order in which they are applied.
enum FieldKind { FIELD_ANSI_TEXT, FIELD_INT, FIELD_RAW_TEXT };

struct PlainField {
    const char* szName;
    FieldKind kind;
};

const PlainField kPlainFields[] = {
    {"en_exchange_type", FIELD_ANSI_TEXT},
    {"en_seat_no", FIELD_ANSI_TEXT},
    {"en_branch_no", FIELD_ANSI_TEXT},
    {"report_status", FIELD_ANSI_TEXT},
    {"en_stock_type", FIELD_ANSI_TEXT},
    {"transplat_type", FIELD_ANSI_TEXT},
    {"clear_date", FIELD_INT},
    {"order_num", FIELD_INT},
    {"pubdata_num", FIELD_INT},
    {"en_entrust_prop", FIELD_RAW_TEXT},
    {"en_confirm_num", FIELD_RAW_TEXT},
    {"en_business_num", FIELD_RAW_TEXT},
};

bool Contains(const std::string& strText, const char* szPart) { return strText.find(szPart) != std::string::npos; }

}  // namespace

int CAccessOrvoImpl::InitOfferParams() {
    int iRet = GetTransParam();
    if (iRet != 0) {
        HostLog(LOG_LEVEL_ERROR, "工作对象初始化，连接对象获取报盘参数错误, 返回: %d！", iRet);
        return -1;
    }

    // Only a whole "F" or "f" means that this platform needs no tables.
    const char* szPlatType = ConfigText(m_pConfig, m_szTransName, "transplat_type", "");
    if ((szPlatType[0] == 'F' || szPlatType[0] == 'f') && szPlatType[1] == '\0') {
        return 0;
    }

    iRet = _GetBrachTable();
    if (iRet != 0) {
        HostLog(LOG_LEVEL_ERROR, "工作对象初始化，取营业部前缀失败, 返回: %d！", iRet);
        return -1;
    }
    iRet = _GetSeatProp();
    if (iRet != 0) {
        HostLog(LOG_LEVEL_ERROR, "工作对象初始化，取席位属性失败，返回：%d！", iRet);
        return -1;
    }
    return 0;
}

int CAccessOrvoImpl::GetTransParam() {
    if (m_pConfig == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "发送获取报盘参数失败, 指针m_pConfig为空!!!");
        return -1;
    }
    const char* szSection = m_szTransName;

    const std::string strText =
        m_pConfig->GetInt(szSection, "load_model", 0) != 0 ? _LoadTransParamXml() : _RequestTransParam();

    // Failures that end here still set the send rate; those that return at
    // once do not.
    int iResult = 0;
    do {
        if (strText.empty()) {
            iResult = -5;
            break;
        }
        rapidjson::Document doc;
        if (!ParseJsonSafe(doc, strText.data(), strText.size())) {
            HostLog(LOG_LEVEL_ERROR, "获取报盘参数，解析json文件失败！");
            iResult = -6;
            break;
        }
        const char* szFunction = BackOfficeFunction(BO_REQUEST_TRANS_PARAM, ProductTypeOf(m_pConfig, szSection));

        if (!doc.IsArray()) {
            HostLog(LOG_LEVEL_ERROR, "获取报盘参数，报盘参数格式非json数组格式！");
            return -1;
        }
        if (doc.Empty()) {
            HostLog(LOG_LEVEL_ERROR, "获取报盘参数，获取报盘参数数据为空，数据数目:%d！", static_cast<int>(doc.Size()));
            return -1;
        }

        for (rapidjson::SizeType i = 0; i < doc.Size() && iResult == 0; ++i) {
            const rapidjson::Value& elem = doc[i];

            for (const PlainField& field : kPlainFields) {
                int iValue = 0;
                const char* szValue = nullptr;
                switch (field.kind) {
                    case FIELD_ANSI_TEXT:
                        if ((szValue = StringMember(elem, field.szName)) != nullptr) {
                            m_pConfig->SetString(szSection, field.szName, Utf8ToAnsi(szValue).c_str());
                        }
                        break;
                    case FIELD_RAW_TEXT:
                        if ((szValue = StringMember(elem, field.szName)) != nullptr) {
                            m_pConfig->SetString(szSection, field.szName, szValue);
                        }
                        break;
                    case FIELD_INT:
                        if (IntMember(elem, field.szName, &iValue)) {
                            m_pConfig->SetInt(szSection, field.szName, iValue);
                        }
                        break;
                }
            }

            for (const ConfigTextField& field : kConfigTexts) {
                if (!elem.IsObject() || !elem.HasMember(field.szName)) {
                    HostLog(LOG_LEVEL_ERROR, field.szMissingLine, field.iMissing);
                    iResult = field.iMissing;
                    break;
                }
                const char* szValue = StringMember(elem, field.szName);
                if (szValue == nullptr) {
                    HostLog(LOG_LEVEL_ERROR, field.szNotStringLine, field.iBad);
                    iResult = field.iBad;
                    break;
                }
                if (ParseConfigText(szSection, Utf8ToAnsi(szValue).c_str(), m_pConfig) != 0) {
                    HostLog(LOG_LEVEL_ERROR, field.szRefusedLine, szFunction, field.iBad);
                    iResult = field.iBad;
                    break;
                }
            }
            if (iResult != 0) {
                break;
            }

            const char* szTradeDll = m_pConfig->GetString(szSection, "trade_dll", "");
            if (szTradeDll == nullptr) {
                HostLog(LOG_LEVEL_ERROR, "报盘启用深圳新回报接口模式，获取交易插件名称失败！");
                return -12;
            }
            const std::string strTradeDll(szTradeDll);
            const std::string strExchange(ConfigText(m_pConfig, szSection, "en_exchange_type", ""));

            bool bNumTexts = true;
            if (m_pConfig->GetInt(szSection, "sh_binary_mode", 0) == 1) {
                HostLog(LOG_LEVEL_PROGRESS, "报盘启用上海流接口模式。");
            } else if (m_pConfig->GetInt(szSection, "dsdf", 0) == 1) {
                HostLog(LOG_LEVEL_PROGRESS, "报盘启用实时代收代付功能。");
            } else if (m_pConfig->GetInt(szSection, "szhb_mod", 0) == 1 &&
                       (Contains(strExchange, "2") ||
                        (Contains(strExchange, "H") && m_pConfig->GetInt(szSection, "b_h", 0) != 1) ||
                        Contains(strExchange, "S"))) {
                HostLog(LOG_LEVEL_PROGRESS, "报盘启用深圳新回报接口模式!");
                if (!Contains(strTradeDll, "_binary_new")) {
                    HostLog(LOG_LEVEL_ERROR,
                            "报盘启用深圳新回报接口模式，但是配置的程序项[%s]为老版本程序项，请检查报盘配置",
                            strTradeDll.c_str());
                    return -12;
                }
            } else {
                if (Contains(strTradeDll, "_binary_new")) {
                    HostLog(LOG_LEVEL_ERROR,
                            "报盘没有启用深圳新回报接口模式，但是配置的程序项[%s]为新版本程序项，请检查报盘配置",
                            strTradeDll.c_str());
                    return -13;
                }
                bNumTexts = false;
            }

            // Written once more: one of the element's texts may have set these keys.
            if (bNumTexts) {
                for (const char* szName : {"en_business_num", "en_confirm_num"}) {
                    const char* szValue = StringMember(elem, szName);
                    if (szValue != nullptr) {
                        m_pConfig->SetString(szSection, szName, szValue);
                    }
                }
            } else {
                for (const char* szName : {"business_num", "confirm_num"}) {
                    int iValue = 0;
                    if (IntMember(elem, szName, &iValue)) {
                        m_pConfig->SetInt(szSection, szName, iValue);
                    }
                }
            }
        }
    } while (false);

    g_sendSpeedLimiter.SetSpeed(static_cast<int64_t>(m_pConfig->GetInt(szSection, "send_max_speech", 0)),
                                kSendSpeedSlices);
    return iResult;
}
