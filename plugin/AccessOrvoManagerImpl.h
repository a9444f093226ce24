// The manager the host drives: one per transaction channel, forwarding each
// operation to its work object.
//
// - A manager whose work object could not be allocated answers -1, false,
//   null or nothing, and creates no trace pool.
// - The process-wide trace pool is created by a manager with a work object
//   that finds the handle empty. It is stopped, with its queued traces run
//   first, and the handle emptied only when the last manager alive goes: a
//   channel freed while others are open must not cut off their traces.
// - Neither the constructor nor the destructor lets an exception out.
#ifndef ORVO_PLUGIN_ACCESS_ORVO_MANAGER_IMPL_H
#define ORVO_PLUGIN_ACCESS_ORVO_MANAGER_IMPL_H

#include "AccessManagerInterface.h"

class CAccessOrvoImpl;

class CAccessOrvoManagerImpl : public CAccessManagerInterface {
public:
    CAccessOrvoManagerImpl();
    ~CAccessOrvoManagerImpl() override;
    CAccessOrvoManagerImpl(const CAccessOrvoManagerImpl&) = delete;
    CAccessOrvoManagerImpl& operator=(const CAccessOrvoManagerImpl&) = delete;

    int Init(const char* szTransName, const tagAccessCmd* pCmd, const tagHostCallbacks* pCallbacks) override;
    void Uninit() override;
    int Start(CHostInterface* pHost) override;
    void Stop() override;
    bool CheckOnline(r7sdk::IR7Message* pMsg) override;
    CConfigInterface* GetConfig() override;
    r7sdk::IR7Connection* GetConnection(int iIndex) override;
    void* GetFunction(int iIndex) override;
    int RecordProcessedNo(int iPubdataNum, const char* szBusinessNo, const char* szConfirmNo, int iMode) override;
    void SendLoginCommand(const tagAccessCmd* pCmd, int hwnd) override;
    int OnRecordProcessedNoAns(r7sdk::IR7Message* pMsg) override;
    int UnpackMessage(r7sdk::IR7Message* pMsg, const void* lpData, int iLen) override;
    const char* GetMessageFunction(r7sdk::IR7Message* pMsg) override;

    // Managers constructed and not yet destroyed, in this process.
    static unsigned LiveManagers();

private:
    CAccessOrvoImpl* m_pImpl;
};

#endif  // ORVO_PLUGIN_ACCESS_ORVO_MANAGER_IMPL_H
