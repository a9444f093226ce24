// Shape checks of a parsed back-office answer (RapidJSON, UTF-8).
#ifndef ORVO_MESSAGING_JSON_HELPERS_H
#define ORVO_MESSAGING_JSON_HELPERS_H

#include <rapidjson/document.h>

// 0 for a non-empty array; -1 the parse failed, -2 the root is no array,
// -3 the array is empty (tested in that order).
int CheckJsonArray(const rapidjson::Document& doc);

// Member types for CheckJsonMember.
constexpr int JSON_MEMBER_INT = 0;
constexpr int JSON_MEMBER_STRING = 1;

// 0 when the object's first member named szName is, for type 0, an integer
// that fits a signed 32-bit int (no fraction or exponent), or for type 1 a
// string; else -1 (also for any other type code and for a non-object).
// With ppMember, a 0 also hands back that member's value, so the caller
// reads it without a second search.
int CheckJsonMember(const rapidjson::Value& value, const char* szName, int iType,
                    const rapidjson::Value** ppMember = nullptr);

#endif  // ORVO_MESSAGING_JSON_HELPERS_H
