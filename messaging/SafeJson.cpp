#include "messaging/SafeJson.h"

#include <cstring>

namespace {

// The offset of the first '[' or '{' that opens a level past kMaxJsonDepth,
// or nLen when the text stays within it. Brackets inside strings do not count.
size_t FindDepthOverflow(const char* p, size_t nLen) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < nLen; ++i) {
        char c = p[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) {
                    return i;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) {
                    --depth;
                }
                break;
            default:
                break;
        }
    }
    return nLen;
}

}  // namespace

bool ParseJsonSafe(rapidjson::Document& doc, const char* pData, size_t nLen) {
    static const char kEmpty[] = "";
    if (pData == nullptr) {
        pData = kEmpty;
        nLen = 0;
    }
    // The reader takes a NUL for the end of the text, so "[1]\0[2]" would
    // pass as "[1]"; no JSON text holds a raw NUL, so one within the length
    // makes the body one that does not parse (an empty text reports that).
    if (std::memchr(pData, '\0', nLen) != nullptr) {
        nLen = 0;
    }
    // Cutting the text before the level that is too deep leaves containers
    // open, which the reader reports as a parse error of its own.
    size_t nParse = FindDepthOverflow(pData, nLen);
    doc.Parse<rapidjson::kParseIterativeFlag>(pData, nParse);
    return !doc.HasParseError();
}
