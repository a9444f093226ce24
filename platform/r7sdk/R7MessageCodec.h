// The packed form of a message, our own binary format. Little-endian:
//
//   magic "R7MG" | u16 version (1) | u16 flags (bit 0: has a body)
//   u32 total length of the packed bytes
//   i32 message type | i32 return code | i32 error number
//   5 texts, each u32 length + bytes without NUL: function, service,
//     partition, trace id, error text
//   u32 header count, then (i32 tag, i32 value) pairs in rising tag order
//   when flags bit 0: u32 body length + body bytes
//
// Unpack accepts exactly this and nothing else: every length is checked
// against the bytes that remain before anything is read or allocated, texts
// hold no NUL, tags do not repeat, and no byte may follow the last field.
#ifndef ORVO_PLATFORM_R7SDK_R7MESSAGECODEC_H
#define ORVO_PLATFORM_R7SDK_R7MESSAGECODEC_H

#include <cstddef>
#include <string>

#include "R7MessageFields.h"

namespace r7sdk {

// Fills out with the packed form; false when it would pass INT_MAX bytes.
bool PackMessage(const tagR7MessageFields& fields, std::string& out);

// kR7Ok with fields filled, or kR7BadFormat with fields untouched.
int UnpackMessage(const unsigned char* pData, std::size_t nLen, tagR7MessageFields& fields);

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7MESSAGECODEC_H
