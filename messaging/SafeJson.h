// Parsing of JSON bodies that come from outside the plug-in.
//
// RapidJSON's default reader recurses once per nesting level, so a body of a
// few hundred kilobytes of '[' would overflow the stack. The parse stops at
// the first level deeper than kMaxJsonDepth, before the reader goes down into
// it, so its recursion stays within that many levels (a few tens of
// kilobytes of stack); such a body is refused, and the document then reports
// a parse error, exactly as for a body that is not JSON, so callers keep one
// failure path. The document's own allocator frees values without recursion.
//
// The text is copied once into the document's allocator and parsed in place
// there: the document holds the same values as a parse with default flags,
// without a copy of every string of a large answer.
#ifndef ORVO_MESSAGING_SAFE_JSON_H
#define ORVO_MESSAGING_SAFE_JSON_H

#include <cstddef>

#include "rapidjson/document.h"

constexpr size_t kMaxJsonDepth = 512;

// Parses nLen bytes (a NUL does not end them). True when the document holds
// a value; otherwise doc.HasParseError() is true.
bool ParseJsonSafe(rapidjson::Document& doc, const char* pData, size_t nLen);

#endif  // ORVO_MESSAGING_SAFE_JSON_H
