// What crosses the boundary with the host platform, as far as the plug-in
// reads or calls it. The host lays these out; the plug-in only reads them.
//
// Threads the host's functions are called on, which the host must allow:
// - pfnLog: any thread that reaches the plug-in, several at once;
// - pfnTrace: only the plug-in's one trace worker, in the order the traces
//   were posted;
// - pfnDeliver: the SDK's threads, and the host's own thread during
//   SendLoginCommand;
// - pfnSetSubsystemOnline: only the push connection's reconnect thread.
#ifndef ORVO_HOST_INTERFACE_H
#define ORVO_HOST_INTERFACE_H

#include <cstddef>

// Log levels of pfnLog.
enum { LOG_LEVEL_DETAIL = 1, LOG_LEVEL_PROGRESS = 2, LOG_LEVEL_ERROR = 8 };

// The host's callbacks, given to Init and kept process-wide. Results are
// ignored. The bytes passed are valid only during the call.
// - pfnLog: a printf format and its arguments, in the local code page (GBK).
// - pfnTrace: iLen bytes per message sent, taken or delivered: a line whose
//   body part is the message's own (UTF-8 JSON), or the message's bytes when
//   it cannot be decoded; password values are masked in both.
// - pfnDeliver: a message's packed bytes, as arrived or as a sign command.
typedef int (*PFN_HOST_LOG)(int iLevel, const char* szFormat, ...);
typedef int (*PFN_HOST_TRACE)(const char* szText, int iLen);
typedef int (*PFN_HOST_DELIVER)(const void* lpData, int iLen);

struct tagHostCallbacks {
    PFN_HOST_LOG pfnLog;
    PFN_HOST_TRACE pfnTrace;
    PFN_HOST_DELIVER pfnDeliver;
};

// Command codes of tagAccessCmd::iCmdCode.
enum { ACCESS_CMD_SIGN_IN = 1004, ACCESS_CMD_SIGN_OUT = 1005, ACCESS_CMD_CHANGE_PASSWORD = 1006 };

// The host's parameter and command record: 0x5a0 bytes, 32-bit little-endian
// integers, texts in the local code page. Only the named fields are read;
// the reserved bytes belong to the host.
struct tagAccessCmd {
    char szReserved0[0x405];
    // "host:port" items split by ';' or ','; spaces around an item are
    // dropped, and an item that is not host:port with a port of 1..65535 is
    // skipped. The items are tried in order; with none left, Init's connect
    // fails at once.
    char szServers[67];  // NUL-ended within the field
    int iCmdCode;
    int iInitDate;
    char szOpBranchNo[16];  // NUL-ended within the field
    char szOperatorNo[16];  // NUL-ended within the field
    char szOpPassword[16];  // no NUL when all 16 bytes are used
    char szOpStation[16];   // no NUL when all 16 bytes are used
    char szReserved1[0x598 - 0x490];
    int iProductType;
    int iLoadModel;
};

static_assert(offsetof(tagAccessCmd, szServers) == 0x405, "szServers offset");
static_assert(offsetof(tagAccessCmd, iCmdCode) == 0x448, "iCmdCode offset");
static_assert(offsetof(tagAccessCmd, iInitDate) == 0x44c, "iInitDate offset");
static_assert(offsetof(tagAccessCmd, szOpBranchNo) == 0x450, "szOpBranchNo offset");
static_assert(offsetof(tagAccessCmd, szOperatorNo) == 0x460, "szOperatorNo offset");
static_assert(offsetof(tagAccessCmd, szOpPassword) == 0x470, "szOpPassword offset");
static_assert(offsetof(tagAccessCmd, szOpStation) == 0x480, "szOpStation offset");
static_assert(offsetof(tagAccessCmd, iProductType) == 0x598, "iProductType offset");
static_assert(offsetof(tagAccessCmd, iLoadModel) == 0x59c, "iLoadModel offset");
static_assert(sizeof(tagAccessCmd) == 0x5a0, "tagAccessCmd size");

// The host's function table. Only the seventh entry is called: with 1, from
// the push connection's reconnect thread; 0 means success.
typedef void (*PFN_HOST_RESERVED)();
typedef int (*PFN_SET_SUBSYSTEM_ONLINE)(int iOnline);

struct tagHostFunctions {
    PFN_HOST_RESERVED pfnReserved[6];
    PFN_SET_SUBSYSTEM_ONLINE pfnSetSubsystemOnline;
};

static_assert(offsetof(tagHostFunctions, pfnSetSubsystemOnline) == 6 * sizeof(void*),
              "pfnSetSubsystemOnline is the seventh entry");

// The host object given to Start. The plug-in calls only GetFunctionTable,
// the seventeenth entry of the table; the sixteen before it are the host's.
class CHostInterface {
public:
    virtual void HostEntry01() = 0;
    virtual void HostEntry02() = 0;
    virtual void HostEntry03() = 0;
    virtual void HostEntry04() = 0;
    virtual void HostEntry05() = 0;
    virtual void HostEntry06() = 0;
    virtual void HostEntry07() = 0;
    virtual void HostEntry08() = 0;
    virtual void HostEntry09() = 0;
    virtual void HostEntry10() = 0;
    virtual void HostEntry11() = 0;
    virtual void HostEntry12() = 0;
    virtual void HostEntry13() = 0;
    virtual void HostEntry14() = 0;
    virtual void HostEntry15() = 0;
    virtual void HostEntry16() = 0;
    virtual tagHostFunctions* GetFunctionTable() = 0;

protected:
    // The host owns and destroys its object; the plug-in never deletes it.
    ~CHostInterface() = default;
};

#endif  // ORVO_HOST_INTERFACE_H
