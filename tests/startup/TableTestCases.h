// What the branch and seat table tests share: an answer that a table request
// must refuse, as a named case, and the bytes of a record's integer field as
// the host reads them.
#ifndef ORVO_TESTS_STARTUP_TABLE_TEST_CASES_H
#define ORVO_TESTS_STARTUP_TABLE_TEST_CASES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "startup/StartupSdkDoubles.h"

namespace orvo_test {

// An answer, and the one line at level 8 that refusing it logs.
struct AnswerFailure {
    const char* name;
    ScriptedAnswer answer;
    std::string line;
};

inline std::string AnswerFailureName(const ::testing::TestParamInfo<AnswerFailure>& info) { return info.param.name; }

// A successful answer with this body.
inline ScriptedAnswer Body(const std::string& body) {
    ScriptedAnswer a;
    a.body = body;
    return a;
}

// A 32-bit signed field: 4 bytes, little-endian.
inline std::string Int32Bytes(int32_t iValue) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<uint32_t>(iValue) >> (8 * i)) & 0xff);
    return bytes;
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_STARTUP_TABLE_TEST_CASES_H
