// The plug-in's parse of outside bodies against RapidJSON's own iterative
// parse of the same bytes: a body is accepted exactly when RapidJSON accepts
// it, holds no NUL and nests at most kMaxJsonDepth levels, and then both
// documents are equal; a refused body leaves a null document with a parse
// error. The document must not depend on the caller's bytes afterwards.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messaging/SafeJson.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) {
        std::abort();
    }
}

size_t Depth(const rapidjson::Value& v) {
    size_t nDeepest = 0;
    if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            size_t n = Depth(it->value);
            nDeepest = n > nDeepest ? n : nDeepest;
        }
        return nDeepest + 1;
    }
    if (v.IsArray()) {
        for (const auto& e : v.GetArray()) {
            size_t n = Depth(e);
            nDeepest = n > nDeepest ? n : nDeepest;
        }
        return nDeepest + 1;
    }
    return 0;
}

// Equal in order, member by member: RapidJSON's own == looks members up by
// name, which namesakes fool.
bool Same(const rapidjson::Value& a, const rapidjson::Value& b) {
    if (a.GetType() != b.GetType()) {
        return false;
    }
    if (a.IsObject()) {
        if (a.MemberCount() != b.MemberCount()) {
            return false;
        }
        for (auto ia = a.MemberBegin(), ib = b.MemberBegin(); ia != a.MemberEnd(); ++ia, ++ib) {
            if (!Same(ia->name, ib->name) || !Same(ia->value, ib->value)) {
                return false;
            }
        }
        return true;
    }
    if (a.IsArray()) {
        if (a.Size() != b.Size()) {
            return false;
        }
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
            if (!Same(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    rapidjson::Document expected;
    expected.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    const bool bAccept = !expected.HasParseError() && std::memchr(text.data(), '\0', text.size()) == nullptr &&
                         Depth(expected) <= kMaxJsonDepth;

    rapidjson::Document doc;
    const bool bParsed = ParseJsonSafe(doc, text.data(), text.size());
    text.assign(text.size(), '#');

    Check(bParsed == bAccept);
    Check(doc.HasParseError() == !bParsed);
    if (bParsed) {
        Check(Same(doc, expected));
    } else {
        Check(doc.IsNull());
    }
    return 0;
}
