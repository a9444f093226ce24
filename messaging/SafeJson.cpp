#include "messaging/SafeJson.h"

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
    // Cutting the text before the level that is too deep leaves containers
    // open, which the reader reports as a parse error of its own.
    size_t nParse = FindDepthOverflow(pData, nLen);
    doc.Parse<rapidjson::kParseIterativeFlag>(pData, nParse);
    return !doc.HasParseError();
}
