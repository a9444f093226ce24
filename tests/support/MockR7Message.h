// The SDK's message as a GoogleMock double, for states that a working SDK
// seldom reaches (a failed load, a message of another type, a long error
// text).
#ifndef ORVO_TESTS_SUPPORT_MOCK_R7_MESSAGE_H
#define ORVO_TESTS_SUPPORT_MOCK_R7_MESSAGE_H

#include <gmock/gmock.h>

#include <cstdint>

#include "r7sdk.h"

namespace orvo_test {

class CMockR7Message : public r7sdk::IR7Message {
public:
    MOCK_METHOD(int, QueryInterface, (std::uintptr_t, std::uintptr_t), (override));
    MOCK_METHOD(int, AddRef, (), (override));
    MOCK_METHOD(int, Release, (), (override));
    MOCK_METHOD(int, SetFunction, (const char*), (override));
    MOCK_METHOD(const char*, GetFunction, (), (override));
    MOCK_METHOD(int, SetBody, (const void*, int, int, int, int), (override));
    MOCK_METHOD(const char*, GetBody, (int*), (override));
    MOCK_METHOD(int, GetMessageType, (), (override));
    MOCK_METHOD(int, SetService, (const char*), (override));
    MOCK_METHOD(const char*, GetService, (), (override));
    MOCK_METHOD(const char*, GetTraceId, (), (override));
    MOCK_METHOD(int, GetErrorNo, (), (override));
    MOCK_METHOD(const char*, GetErrorInfo, (), (override));
    MOCK_METHOD(int, GetReturnCode, (), (override));
    MOCK_METHOD(int, SetBuffer, (const void*, int), (override));
    MOCK_METHOD(const void*, GetBuffer, (int*), (override));
    MOCK_METHOD(void, Reset, (), (override));
    MOCK_METHOD(int, GetHeaderInt, (int), (override));
    MOCK_METHOD(const char*, GetPartition, (), (override));
    MOCK_METHOD(int, SetMessageType, (int), (override));
    MOCK_METHOD(int, SetTraceId, (const char*), (override));
    MOCK_METHOD(int, SetPartition, (const char*), (override));
    MOCK_METHOD(int, SetHeaderInt, (int, int), (override));
    MOCK_METHOD(int, SetReturnCode, (int), (override));
    MOCK_METHOD(int, SetErrorNo, (int), (override));
    MOCK_METHOD(int, SetErrorInfo, (const char*), (override));
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_MOCK_R7_MESSAGE_H
