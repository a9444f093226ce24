// The r7sdk messaging SDK as the plug-in sees it: the configuration, the
// connection and the message objects, the connection-event sink that the
// plug-in implements, and the three factories.
//
// Contract shared by every object:
// - A new object starts with no reference; its creator adds the first with
//   AddRef and the object dies when Release brings the count back to 0.
// - Texts returned by an object belong to it. A message's texts stay valid
//   until that message is changed or released; a connection's texts stay
//   valid until its release; a configuration's texts for its whole life.
// - Only the entries up to the comment "used by the plug-in" in each table
//   are called by the plug-in; the rest serve peers that build answers.
#ifndef R7SDK_H
#define R7SDK_H

#include <cstdint>

#if defined(R7SDK_BUILDING)
#define R7SDK_API __attribute__((visibility("default")))
#else
#define R7SDK_API
#endif

namespace r7sdk {

class IBase {
public:
    virtual ~IBase() {}
    virtual int QueryInterface(std::uintptr_t iid, std::uintptr_t ppv) = 0;
    virtual int AddRef() = 0;
    virtual int Release() = 0;
};

// A store of text and integer entries by section and key. An entry written as
// text reads with GetInt as its leading decimal integer; an integer entry reads
// with GetString as its decimal text; an absent entry reads as the default.
// A text that a configuration's GetString returns stays valid as long as the
// configuration lives; the configuration keeps one copy of each distinct text
// it has held, so its memory grows with the distinct texts, not with the
// writes.
class IR7Config : public IBase {
public:
    virtual int FirstOperation(std::uintptr_t arg) = 0;
    virtual int SecondOperation(std::uintptr_t arg) = 0;
    virtual const char* GetString(const char* section, const char* entry, const char* defaultValue) = 0;
    virtual int GetInt(const char* section, const char* entry, int defaultValue) = 0;
    virtual int SetString(const char* section, const char* entry, const char* value) = 0;
    virtual int SetInt(const char* section, const char* entry, int value) = 0;
};

// Connection events, called on SDK threads. The machine-word arguments carry
// nothing the plug-in reads.
class IR7Callback : public IBase {
public:
    virtual void OnConnect(std::uintptr_t arg) = 0;
    virtual void OnSafeConnect(std::uintptr_t arg) = 0;
    virtual void OnRegister(std::uintptr_t arg) = 0;
    virtual void OnClose(std::uintptr_t arg) = 0;
    virtual void OnOtherEvent(std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4) = 0;
    virtual void OnReceived(std::uintptr_t a1, std::uintptr_t a2, const void* data, int len) = 0;
};

// Status bit set once the connection is registered with the server.
constexpr int kStatusRegistered = 0x20;

// Flags of Send: the answer to a send with kSendNoAnswer goes to the sink's
// OnReceived; the answer to any other send waits for Receive.
constexpr int kSendAwaitAnswer = 0;
constexpr int kSendNoAnswer = 1;

// Safe to call from several threads at once.
class IR7Connection : public IBase {
public:
    virtual int SetCallback(IR7Callback* pCallback) = 0;
    // 0 once connected and registered, else an error code (negative).
    virtual int Connect(int timeoutMs) = 0;
    // Closes the connection; the sink gets OnClose.
    virtual int Disconnect(int reason, int timeoutMs) = 0;
    // Above 0: a send handle. Else an error code (0 or negative).
    virtual int Send(const void* data, int len, int flags) = 0;
    // 0 when the answer to handle arrived; *ppData stays valid until this
    // thread's next Receive on the connection, or the connection's release.
    // A Receive that times out leaves its handle awaited: a later Receive of
    // the same handle gets the answer, until the age limit or the cap gives
    // the handle up. The age limit is r7sdk/unclaimed_answer_seconds (60 by
    // default); at most 65,536 handles await an answer, and past that the
    // oldest that no Receive waits for is given up. An answer that arrives
    // while a Receive waits for it is that Receive's.
    virtual int Receive(int handle, void** ppData, int* pLen, int timeoutMs, int flags) = 0;
    // The host text of the server in use or of the last attempt; fills *pPort.
    virtual const char* GetServerAddress(int* pPort) = 0;
    virtual int GetStatus() = 0;
    virtual const char* GetErrorMsg(int code) = 0;
};

// Message type of a business message.
constexpr int kMessageTypeBusiness = 1;

class IR7Message : public IBase {
public:
    virtual int SetFunction(const char* szFunction) = 0;
    virtual const char* GetFunction() = 0;
    virtual int SetBody(const void* data, int len, int a3, int a4, int a5) = 0;
    // The body and its length in bytes; null (length 0) when there is none.
    virtual const char* GetBody(int* pLen) = 0;
    virtual int GetMessageType() = 0;
    virtual int SetService(const char* szService) = 0;
    virtual const char* GetService() = 0;
    virtual const char* GetTraceId() = 0;
    virtual int GetErrorNo() = 0;
    virtual const char* GetErrorInfo() = 0;
    virtual int GetReturnCode() = 0;
    // 0 when the packed bytes were loaded; anything else leaves the message empty.
    virtual int SetBuffer(const void* data, int len) = 0;
    // The packed form; owned by the message until it is changed or released.
    virtual const void* GetBuffer(int* pLen) = 0;
    virtual void Reset() = 0;
    virtual int GetHeaderInt(int tag) = 0;
    virtual const char* GetPartition() = 0;
    // --- used by the plug-in up to here ---
    virtual int SetMessageType(int type) = 0;
    virtual int SetTraceId(const char* szTraceId) = 0;
    virtual int SetPartition(const char* szPartition) = 0;
    virtual int SetHeaderInt(int tag, int value) = 0;
    virtual int SetReturnCode(int code) = 0;
    virtual int SetErrorNo(int errorNo) = 0;
    virtual int SetErrorInfo(const char* szErrorInfo) = 0;
};

// Header tag of the data id.
constexpr int kHeaderTagDataId = 1;

}  // namespace r7sdk

extern "C" {
R7SDK_API r7sdk::IR7Config* NewConfig();
// Null when config is null or the connection cannot be made.
R7SDK_API r7sdk::IR7Connection* NewConnection(r7sdk::IR7Config* config);
// The plug-in calls NewMessage(0, null or a function, 1); the last argument
// is the message type.
R7SDK_API r7sdk::IR7Message* NewMessage(int flags, const char* szFunction, int messageType);
}

#endif  // R7SDK_H
