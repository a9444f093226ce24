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

int CheckJsonMember(const rapidjson::Value& value, const char* szName, int iType) {
    if (szName == nullptr || !value.IsObject()) {
        return -1;
    }
    // FindMember searches from the front, so the first of several namesakes counts.
    rapidjson::Value::ConstMemberIterator it = value.FindMember(szName);
    if (it == value.MemberEnd()) {
        return -1;
    }
    switch (iType) {
        case JSON_MEMBER_INT:
            // IsInt: parsed as an integer and within the signed 32-bit range.
            return it->value.IsInt() ? 0 : -1;
        case JSON_MEMBER_STRING:
            return it->value.IsString() ? 0 : -1;
        default:
            return -1;
    }
}
