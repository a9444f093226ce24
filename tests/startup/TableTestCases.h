// What the start-up table tests share: the bytes of a record's integer
// field as the host reads them.
#ifndef ORVO_TESTS_STARTUP_TABLE_TEST_CASES_H
#define ORVO_TESTS_STARTUP_TABLE_TEST_CASES_H

#include <cstdint>
#include <string>

namespace orvo_test {

// A 32-bit signed field: 4 bytes, little-endian.
inline std::string Int32Bytes(int32_t iValue) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<uint32_t>(iValue) >> (8 * i)) & 0xff);
    return bytes;
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_STARTUP_TABLE_TEST_CASES_H
