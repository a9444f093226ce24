// Reading the rows of a parsed back-office answer into the configuration and
// the fixed-width table fields.
#ifndef ORVO_STARTUP_ANSWER_FIELDS_H
#define ORVO_STARTUP_ANSWER_FIELDS_H

#include <cstddef>
#include <cstring>

#include "messaging/JsonHelpers.h"
#include "rapidjson/document.h"

// The element's first member of that name when it is a string; an element
// that is not an object has no members.
inline const char* StringMember(const rapidjson::Value& elem, const char* szName) {
    const rapidjson::Value* pMember = nullptr;
    return CheckJsonMember(elem, szName, JSON_MEMBER_STRING, &pMember) == 0 ? pMember->GetString() : nullptr;
}

// True, with *pValue set, when the member is an integer that fits 32 bits
// (written without fraction or exponent).
inline bool IntMember(const rapidjson::Value& elem, const char* szName, int* pValue) {
    const rapidjson::Value* pMember = nullptr;
    if (CheckJsonMember(elem, szName, JSON_MEMBER_INT, &pMember) != 0) {
        return false;
    }
    *pValue = pMember->GetInt();
    return true;
}

// Null, false, true, an empty object and an empty array hold no element; a
// number or a string at the root counts as a root that is not an array.
inline bool HoldsNoElement(const rapidjson::Value& root) {
    return root.IsNull() || root.IsBool() || (root.IsObject() && root.ObjectEmpty()) ||
           (root.IsArray() && root.Empty());
}

// Copies at most nMax bytes of szSrc into a zeroed field of nMax + 1 bytes,
// so the field stays NUL-ended.
inline void CopyField(char* pField, std::size_t nMax, const char* szSrc) {
    std::memcpy(pField, szSrc, strnlen(szSrc, nMax));
}

#endif  // ORVO_STARTUP_ANSWER_FIELDS_H
