// The manager that the host drives, one per transaction channel, and the
// module's five exports. The host calls each operation by its place in the
// table: Init first, Start after a successful Init, Stop before Uninit and
// before FreeAccessManager.
//
// What the plug-in relies on the host for, per manager (none of it is
// locked inside the plug-in):
// - Init, Start, Stop, Uninit and FreeAccessManager run one at a time, never
//   two at once. Stop may come without Start, and twice; the second does
//   nothing.
// - RecordProcessedNo runs one at a time: each call refills the manager's one
//   record-number message. SendLoginCommand likewise runs one at a time, since
//   each call replaces the manager's one sign-command message. Neither runs
//   during Init or Uninit.
// - CheckOnline and OnRecordProcessedNoAns use only the message they make or
//   are given and may run beside each other and beside a report;
//   UnpackMessage and GetMessageFunction touch only the message they are
//   given. One message object is never used from two threads at once.
#ifndef ORVO_ACCESS_MANAGER_INTERFACE_H
#define ORVO_ACCESS_MANAGER_INTERFACE_H

#include "ConfigInterface.h"
#include "HostInterface.h"
#include "r7sdk.h"

class CAccessManagerInterface {
public:
    virtual ~CAccessManagerInterface() {}
    virtual int Init(const char* szTransName, const tagAccessCmd* pCmd, const tagHostCallbacks* pCallbacks) = 0;
    virtual void Uninit() = 0;
    virtual int Start(CHostInterface* pHost) = 0;
    virtual void Stop() = 0;
    virtual bool CheckOnline(r7sdk::IR7Message* pMsg) = 0;
    virtual CConfigInterface* GetConfig() = 0;
    virtual r7sdk::IR7Connection* GetConnection(int iIndex) = 0;
    // 0: a PFN_SEND_ESB_MSG, 1: a PFN_RECV_ESB_MSG, else null.
    virtual void* GetFunction(int iIndex) = 0;
    virtual int RecordProcessedNo(int iPubdataNum, const char* szBusinessNo, const char* szConfirmNo, int iMode) = 0;
    virtual void SendLoginCommand(const tagAccessCmd* pCmd, int hwnd) = 0;
    virtual int OnRecordProcessedNoAns(r7sdk::IR7Message* pMsg) = 0;
    virtual int UnpackMessage(r7sdk::IR7Message* pMsg, const void* lpData, int iLen) = 0;
    virtual const char* GetMessageFunction(r7sdk::IR7Message* pMsg) = 0;
};

// The send and receive functions that GetFunction hands out. A limit of 1
// asks for the process-wide send-rate limit.
typedef int (*PFN_SEND_ESB_MSG)(r7sdk::IR7Connection* pConnection, const void* lpData, int iLen, int flags, int limit);
typedef int (*PFN_RECV_ESB_MSG)(r7sdk::IR7Connection* pConnection, int handle, void** ppData, int* pLen, int timeoutMs,
                                int flags);

#if defined(ORVO_BUILDING_PLUGIN)
#define ORVO_EXPORT __attribute__((visibility("default")))
#else
#define ORVO_EXPORT
#endif

extern "C" {
ORVO_EXPORT CAccessManagerInterface* CreateAccessManager();
ORVO_EXPORT void FreeAccessManager(CAccessManagerInterface** ppManager);
ORVO_EXPORT r7sdk::IR7Message* AccessNewMessage(int flags, const char* szFunction, int messageType);
ORVO_EXPORT void GetBuildTime(char* szBuffer, int iSize);
ORVO_EXPORT const char* GetVersionInfo();
}

// Plain names for dlsym.
typedef CAccessManagerInterface* (*PFN_CREATE_ACCESS_MANAGER)();
typedef void (*PFN_FREE_ACCESS_MANAGER)(CAccessManagerInterface** ppManager);
typedef r7sdk::IR7Message* (*PFN_ACCESS_NEW_MESSAGE)(int flags, const char* szFunction, int messageType);
typedef void (*PFN_GET_BUILD_TIME)(char* szBuffer, int iSize);
typedef const char* (*PFN_GET_VERSION_INFO)();

#endif  // ORVO_ACCESS_MANAGER_INTERFACE_H
