// Interim: the work object's lifecycle answers as before any Init until the
// lifecycle unit replaces this file.
#include "core/AccessOrvoImpl.h"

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

// Deletes none of the raw pointers, and a still joinable thread would end the process; Init and
// Start here create neither.
CAccessOrvoImpl::~CAccessOrvoImpl() = default;

// Fails before looking at its arguments, so the host's log, trace and deliver pointers are not
// stored.
int CAccessOrvoImpl::Init(const char*, const tagAccessCmd*, const tagHostCallbacks*) { return -1; }
int CAccessOrvoImpl::SetConnectionParams(const char*, const tagAccessCmd*) { return -1; }
void CAccessOrvoImpl::Uninit() {}
int CAccessOrvoImpl::Start(CHostInterface*) { return 0; }
// The only lifecycle call here that changes state after construction; nothing in these methods
// clears the flag again.
void CAccessOrvoImpl::Stop() { m_bStop = true; }
bool CAccessOrvoImpl::Connect() { return false; }
void CAccessOrvoImpl::NotifyReconnect(int) {}
int CAccessOrvoImpl::ReconnectThread(int) { return 0; }
CConfigInterface* CAccessOrvoImpl::GetConfig() { return m_pConfig; }
r7sdk::IR7Connection* CAccessOrvoImpl::GetConnection(int) { return nullptr; }
