#include "messaging/JsonHelpers.h"

int CheckJsonArray(const rapidjson::Document& doc) {
    if (doc.HasParseError()) {
        return -1;
    }
    if (!doc.IsArray()) {
        return -2;
    }
    if (doc.Empty()) {
        return -3;
    }
    return 0;
}

int CheckJsonMember(const rapidjson::Value& value, const char* szName, int iType, const rapidjson::Value** ppMember) {
    if (szName == nullptr || !value.IsObject()) {
        return -1;
    }
    // FindMember searches from the front, so the first of several namesakes counts.
    rapidjson::Value::ConstMemberIterator it = value.FindMember(szName);
    if (it == value.MemberEnd()) {
        return -1;
    }
    // IsInt: parsed as an integer and within the signed 32-bit range.
    const bool bTyped =
        (iType == JSON_MEMBER_INT && it->value.IsInt()) || (iType == JSON_MEMBER_STRING && it->value.IsString());
    if (!bTyped) {
        return -1;
    }
    if (ppMember != nullptr) {
        *ppMember = &it->value;
    }
    return 0;
}
