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
//
// Standard output: each time one of its connections registers with the server
// (at Init's connect and at every reconnect), the plug-in writes the line
// "COrvoCallback::OnRegister" to the process's standard output and flushes it.
// It writes nothing else there.
#ifndef ORVO_ACCESS_MANAGER_INTERFACE_H
#define ORVO_ACCESS_MANAGER_INTERFACE_H

#include "ConfigInterface.h"
#include "HostInterface.h"
#include "r7sdk.h"

// The bytes of a transaction name that the plug-in keeps.
enum { ACCESS_TRANS_NAME_MAX_BYTES = 60 };

class CAccessManagerInterface {
public:
    virtual ~CAccessManagerInterface() {}
    // 0 on success. -2: the SDK made no connection; -3: an event sink could
    // not be allocated; -1: any other failure (a null argument, no memory, a
    // failed connect or start-up stage). What a failed Init made stays for
    // the next one.
    // szTransName, like every text of the host, is in the local code page
    // (GBK). Its first ACCESS_TRANS_NAME_MAX_BYTES bytes are kept, even if that
    // splits a character; the cut name is the SDK's login name and names the
    // channel's configuration section.
    // Blocks while it connects: each connection's connect is given 5000 ms,
    // which a back office that refuses or stays silent uses up (the push
    // connection first; its failure ends Init before the poll connection). A
    // failed connect logs its cause at level 2 and Init's summary at level 8;
    // every other failure that is logged is at level 8.
    // A null pCallbacks fails with nothing logged. A null member is accepted:
    // calls through it are skipped. The callbacks are process-wide: each Init
    // stores its own, and the last Init's serve every channel (a null member
    // there silences that call for all). A channel's traces may still arrive
    // after its Uninit and its FreeAccessManager, until the last manager is
    // freed; that FreeAccessManager returns once every queued trace has run.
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
// Destroys the manager and sets *ppManager to null; a null ppManager or
// *ppManager does nothing.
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
