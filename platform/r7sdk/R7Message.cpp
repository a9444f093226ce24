#include "R7Message.h"

#include <new>

#include "R7MessageCodec.h"

namespace r7sdk {

CR7Message::CR7Message(const char* szFunction, int iMessageType) {
    if (szFunction != nullptr) {
        m_fields.sFunction = szFunction;
    }
    m_fields.iMessageType = iMessageType;
}

int CR7Message::_SetText(std::string& field, const char* szValue) {
    try {
        if (szValue == nullptr) {
            field.clear();
        } else {
            field = szValue;
        }
    } catch (const std::bad_alloc&) {
        return kR7TooLarge;
    }
    _Changed();
    return kR7Ok;
}

int CR7Message::SetFunction(const char* szFunction) { return _SetText(m_fields.sFunction, szFunction); }
const char* CR7Message::GetFunction() { return m_fields.sFunction.c_str(); }
int CR7Message::SetService(const char* szService) { return _SetText(m_fields.sService, szService); }
const char* CR7Message::GetService() { return m_fields.sService.c_str(); }
int CR7Message::SetTraceId(const char* szTraceId) { return _SetText(m_fields.sTraceId, szTraceId); }
const char* CR7Message::GetTraceId() { return m_fields.sTraceId.c_str(); }
int CR7Message::SetPartition(const char* szPartition) { return _SetText(m_fields.sPartition, szPartition); }
const char* CR7Message::GetPartition() { return m_fields.sPartition.c_str(); }
int CR7Message::SetErrorInfo(const char* szErrorInfo) { return _SetText(m_fields.sErrorInfo, szErrorInfo); }
const char* CR7Message::GetErrorInfo() { return m_fields.sErrorInfo.c_str(); }

int CR7Message::SetBody(const void* data, int len, int, int, int) {
    if (len < 0 || (data == nullptr && len != 0)) {
        return kR7InvalidArgument;
    }
    try {
        if (data == nullptr) {
            m_fields.sBody.clear();
            m_fields.bHasBody = false;
        } else {
            m_fields.sBody.assign(static_cast<const char*>(data), static_cast<std::size_t>(len));
            m_fields.bHasBody = true;
        }
    } catch (const std::bad_alloc&) {
        return kR7TooLarge;
    }
    _Changed();
    return kR7Ok;
}

const char* CR7Message::GetBody(int* pLen) {
    if (pLen != nullptr) {
        *pLen = m_fields.bHasBody ? static_cast<int>(m_fields.sBody.size()) : 0;
    }
    return m_fields.bHasBody ? m_fields.sBody.c_str() : nullptr;
}

int CR7Message::GetMessageType() { return m_fields.iMessageType; }

int CR7Message::SetMessageType(int type) {
    m_fields.iMessageType = type;
    _Changed();
    return kR7Ok;
}

int CR7Message::GetReturnCode() { return m_fields.iReturnCode; }

int CR7Message::SetReturnCode(int code) {
    m_fields.iReturnCode = code;
    _Changed();
    return kR7Ok;
}

int CR7Message::GetErrorNo() { return m_fields.iErrorNo; }

int CR7Message::SetErrorNo(int errorNo) {
    m_fields.iErrorNo = errorNo;
    _Changed();
    return kR7Ok;
}

int CR7Message::GetHeaderInt(int tag) {
    auto it = m_fields.headerInts.find(tag);
    return it == m_fields.headerInts.end() ? 0 : it->second;
}

int CR7Message::SetHeaderInt(int tag, int value) {
    try {
        m_fields.headerInts[tag] = value;
    } catch (const std::bad_alloc&) {
        return kR7TooLarge;
    }
    _Changed();
    return kR7Ok;
}

void CR7Message::Reset() {
    m_fields = tagR7MessageFields();
    m_sPacked.clear();
    m_sPacked.shrink_to_fit();
    _Changed();
}

int CR7Message::SetBuffer(const void* data, int len) {
    Reset();
    if (data == nullptr || len < 0) {
        return kR7BadFormat;
    }
    try {
        return UnpackMessage(static_cast<const unsigned char*>(data), static_cast<std::size_t>(len), m_fields);
    } catch (const std::bad_alloc&) {
        Reset();
        return kR7TooLarge;
    }
}

const void* CR7Message::GetBuffer(int* pLen) {
    if (!m_bPackedValid) {
        try {
            m_bPackedValid = PackMessage(m_fields, m_sPacked);
        } catch (const std::bad_alloc&) {
            m_bPackedValid = false;
        }
    }
    if (!m_bPackedValid) {
        if (pLen != nullptr) {
            *pLen = 0;
        }
        return nullptr;
    }
    if (pLen != nullptr) {
        *pLen = static_cast<int>(m_sPacked.size());
    }
    return m_sPacked.data();
}

}  // namespace r7sdk
