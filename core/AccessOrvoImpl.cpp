// The work object's construction, Init, connection parameters, destruction
// and its two getters. Connecting, the reconnect threads, Start, Stop and
// Uninit live in AccessOrvoConnection.cpp.
//
// Init creates only what is missing, so a failed Init leaves what it made for
// the next one, and a second Init keeps the adapter, connections, sinks,
// mutex pairs and messages while it rewrites the parameters and connects
// again.
#include "core/AccessOrvoImpl.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "config/AccessOrvoConfigImpl.h"
#include "core/OrvoCallback.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"

namespace {

// The host's text fields are read within their widths, whether or not the
// host ended them with a NUL.
std::string FieldText(const char* pField, std::size_t nWidth) { return std::string(pField, ::strnlen(pField, nWidth)); }

}  // namespace

CAccessOrvoImpl::CAccessOrvoImpl()
    : m_szTransName{},
      m_pConfig(nullptr),
      m_pConnection{nullptr, nullptr},
      m_pCallback{nullptr, nullptr},
      m_pRecordNoMsg(nullptr),
      m_pLoginMsg(nullptr),
      m_pBranchInfo(nullptr),
      m_pSeatsPoint(nullptr),
      m_pSeatNoInt(nullptr),
      m_bStop(false),
      m_bReconnect{false, false},
      m_pHostFuncs(nullptr) {}

CAccessOrvoImpl::~CAccessOrvoImpl() {
    // Uninit ends reconnect threads that still run before it releases what
    // they use, then releases everything in the destructor's order; after an
    // earlier Uninit it finds every field null.
    try {
        Uninit();
    } catch (...) {
    }
}

int CAccessOrvoImpl::Init(const char* szTransName, const tagAccessCmd* pCmd, const tagHostCallbacks* pCallbacks) {
    if (pCallbacks == nullptr) {
        return -1;
    }
    g_pfnLog.store(pCallbacks->pfnLog, std::memory_order_release);
    g_pfnTrace.store(pCallbacks->pfnTrace, std::memory_order_release);
    g_pfnDeliver.store(pCallbacks->pfnDeliver, std::memory_order_release);

    if (m_pConfig == nullptr) {
        m_pConfig = new (std::nothrow) CAccessOrvoConfigImpl();
        if (m_pConfig == nullptr) {
            HostLog(LOG_LEVEL_ERROR, "创建新配置失败!");
            return -1;
        }
        m_pConfig->AddRef();
    }

    for (int i = 0; i < CONN_COUNT; ++i) {
        if (m_pConnection[i] == nullptr) {
            m_pConnection[i] = SdkNewConnection(m_pConfig->GetInnerConfig());
            if (m_pConnection[i] == nullptr) {
                HostLog(LOG_LEVEL_ERROR, "创建新连接失败! i[%d]", i);
                return -2;
            }
            m_pConnection[i]->AddRef();
        }
        if (m_pCallback[i] == nullptr) {
            m_pCallback[i] = new (std::nothrow) COrvoCallback(i, this);
            if (m_pCallback[i] == nullptr) {
                HostLog(LOG_LEVEL_ERROR, "创建新的回调失败! i[%d]", i);
                return -3;
            }
        }
    }

    // The pairs are made once: the reconnect threads of a later Start wait
    // on these very objects.
    if (m_vecMutex.empty()) {
        for (int i = 0; i < CONN_COUNT; ++i) {
            m_vecCond.push_back(std::make_shared<std::condition_variable>());
            m_vecMutex.push_back(std::make_shared<std::mutex>());
        }
    }

    if (m_pRecordNoMsg == nullptr) {
        m_pRecordNoMsg = SdkNewMessage(0, nullptr, 1);
        if (m_pRecordNoMsg == nullptr) {
            HostLog(LOG_LEVEL_ERROR, "工作对象初始化，创建记录已处理记录号的ESB对象失败！");
            return -1;
        }
        m_pRecordNoMsg->AddRef();
    }
    if (m_pLoginMsg == nullptr) {
        m_pLoginMsg = SdkNewMessage(0, nullptr, 1);
        if (m_pLoginMsg == nullptr) {
            HostLog(LOG_LEVEL_ERROR, "工作对象初始化，创建登录相关的ESB对象失败！");
            return -1;
        }
        m_pLoginMsg->AddRef();
    }

    if (SetConnectionParams(szTransName, pCmd) != 0) {
        HostLog(LOG_LEVEL_ERROR, "工作对象初始化，设置报盘参数失败!!!");
        return -1;
    }

    if (!Connect()) {
        HostLog(LOG_LEVEL_ERROR, "工作对象初始化，连接对象连接失败!!!");
        return -1;
    }
    HostLog(LOG_LEVEL_DETAIL, "工作对象初始化，主推连接对象连接成功!!!");

    if (InitOfferParams() != 0) {
        HostLog(LOG_LEVEL_ERROR, "工作对象初始化，连接对象获取报盘参数错误!!!");
        return -1;
    }
    return 0;
}

int CAccessOrvoImpl::SetConnectionParams(const char* szTransName, const tagAccessCmd* pCmd) {
    if (szTransName == nullptr || pCmd == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "设置连接参数信息失败, szTransName或pCmd为空!!!");
        return -1;
    }

    char szName[sizeof(m_szTransName)] = {};
    std::memcpy(szName, szTransName, ::strnlen(szTransName, ACCESS_TRANS_NAME_MAX_BYTES));
    {
        // The push connection's reconnect thread reads the name under its
        // mutex when it looks up "wt"; a re-Init may run beside it.
        std::unique_lock<std::mutex> lock;
        if (!m_vecMutex.empty()) {
            lock = std::unique_lock<std::mutex>(*m_vecMutex[CONN_PUSH]);
        }
        std::memcpy(m_szTransName, szName, sizeof(m_szTransName));
    }

    const std::string strServers = FieldText(pCmd->szServers, sizeof(pCmd->szServers));
    const std::string strOperatorNo = FieldText(pCmd->szOperatorNo, sizeof(pCmd->szOperatorNo));
    const std::string strOpBranchNo = FieldText(pCmd->szOpBranchNo, sizeof(pCmd->szOpBranchNo));
    const std::string strOpPassword = FieldText(pCmd->szOpPassword, sizeof(pCmd->szOpPassword));
    const std::string strOpStation = FieldText(pCmd->szOpStation, sizeof(pCmd->szOpStation));
    char szInitDate[16];
    std::snprintf(szInitDate, sizeof(szInitDate), "%d", pCmd->iInitDate);

    m_pConfig->SetString("r7sdk", "login_name", szName);
    m_pConfig->SetString("r7sdk", "servers", strServers.c_str());
    m_pConfig->SetString(szName, "operator_no", strOperatorNo.c_str());
    m_pConfig->SetString(szName, "op_branch_no", strOpBranchNo.c_str());
    m_pConfig->SetInt(szName, "load_model", pCmd->iLoadModel);
    m_pConfig->SetString(szName, "op_password", strOpPassword.c_str());
    m_pConfig->SetString(szName, "op_station", strOpStation.c_str());
    m_pConfig->SetString(szName, "branch_no", strOpStation.c_str());
    m_pConfig->SetInt(szName, "product_type", pCmd->iProductType);
    m_pConfig->SetString(szName, "init_date", szInitDate);
    m_pConfig->SetInt("r7sdk", "prior_server_index", 0);
    m_pConfig->SetInt("r7sdk", "event_count", 20);
    return 0;
}

CConfigInterface* CAccessOrvoImpl::GetConfig() { return m_pConfig; }

r7sdk::IR7Connection* CAccessOrvoImpl::GetConnection(int iIndex) {
    if (iIndex < 0 || iIndex >= CONN_COUNT) {
        return nullptr;
    }
    return m_pConnection[iIndex];
}
