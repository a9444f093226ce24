// The stand-in SDK's message: a business message's header fields, its header
// integers by tag, an answer's return code, error number and error text, and
// a body of bytes (UTF-8 JSON in practice).
//
// - Texts are never null: an unset text reads as "". A null text given to a
//   setter clears it. Texts and the body stay valid until the next change of
//   the message, Reset, a SetBuffer or the release.
// - No body (GetBody gives null and 0) differs from a body set empty.
//   SetBody(null, 0, ...) removes the body; its last three arguments, which
//   the plug-in passes as 1, 0, 0, change nothing here.
// - GetBuffer packs the message (R7MessageCodec.h); the bytes belong to the
//   message and stay valid until it changes or dies. SetBuffer loads packed
//   bytes; anything not well-formed returns kR7BadFormat and leaves the
//   message empty, as after Reset.
// - One thread at a time: a message is not shared between threads.
#ifndef ORVO_PLATFORM_R7SDK_R7MESSAGE_H
#define ORVO_PLATFORM_R7SDK_R7MESSAGE_H

#include <string>

#include "R7MessageFields.h"
#include "R7Object.h"
#include "r7sdk.h"

namespace r7sdk {

class CR7Message : public CR7Object<IR7Message> {
public:
    CR7Message(const char* szFunction, int iMessageType);

    int SetFunction(const char* szFunction) override;
    const char* GetFunction() override;
    int SetBody(const void* data, int len, int a3, int a4, int a5) override;
    const char* GetBody(int* pLen) override;
    int GetMessageType() override;
    int SetService(const char* szService) override;
    const char* GetService() override;
    const char* GetTraceId() override;
    int GetErrorNo() override;
    const char* GetErrorInfo() override;
    int GetReturnCode() override;
    int SetBuffer(const void* data, int len) override;
    const void* GetBuffer(int* pLen) override;
    void Reset() override;
    int GetHeaderInt(int tag) override;
    const char* GetPartition() override;
    int SetMessageType(int type) override;
    int SetTraceId(const char* szTraceId) override;
    int SetPartition(const char* szPartition) override;
    int SetHeaderInt(int tag, int value) override;
    int SetReturnCode(int code) override;
    int SetErrorNo(int errorNo) override;
    int SetErrorInfo(const char* szErrorInfo) override;

private:
    int _SetText(std::string& field, const char* szValue);
    void _Changed() { m_bPackedValid = false; }

    tagR7MessageFields m_fields;
    std::string m_sPacked;
    bool m_bPackedValid = false;
};

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7MESSAGE_H
