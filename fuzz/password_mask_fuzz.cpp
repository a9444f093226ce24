// The trace's password masking over any body: no crash or over-read, masking
// twice changes nothing, and on a body that is JSON every string value of a
// member whose name holds "password" is hidden while all else stays equal.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/PasswordMask.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) {
        std::abort();
    }
}

bool NamesPassword(const rapidjson::Value& name) {
    static const char kWord[] = "password";
    const char* p = name.GetString();
    size_t n = name.GetStringLength();
    for (size_t i = 0; i + 8 <= n; ++i) {
        size_t k = 0;
        while (k < 8 && (p[i + k] | 0x20) == kWord[k] && p[i + k] != '\0') {
            ++k;
        }
        if (k == 8) {
            return true;
        }
    }
    return false;
}

// Whether the input holds a number under a password name, which the mask
// turns into bare asterisks (no longer JSON).
bool HasNumericPassword(const rapidjson::Value& v) {
    if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            if ((NamesPassword(it->name) && it->value.IsNumber()) || HasNumericPassword(it->value)) {
                return true;
            }
        }
    } else if (v.IsArray()) {
        for (const auto& e : v.GetArray()) {
            if (HasNumericPassword(e)) {
                return true;
            }
        }
    }
    return false;
}

void CompareMasked(const rapidjson::Value& in, const rapidjson::Value& out) {
    Check(in.GetType() == out.GetType());
    if (in.IsObject()) {
        Check(in.MemberCount() == out.MemberCount());
        for (auto a = in.MemberBegin(), b = out.MemberBegin(); a != in.MemberEnd(); ++a, ++b) {
            Check(a->name == b->name);
            if (NamesPassword(a->name) && a->value.IsString()) {
                Check(b->value.IsString() && std::string(b->value.GetString()) == "******");
            } else {
                CompareMasked(a->value, b->value);
            }
        }
    } else if (in.IsArray()) {
        Check(in.Size() == out.Size());
        for (rapidjson::SizeType i = 0; i < in.Size(); ++i) {
            CompareMasked(in[i], out[i]);
        }
    } else {
        Check(in == out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so ASan sees any read past the end.
    char* pText = new char[size];
    std::memcpy(pText, data, size);
    std::string masked = MaskPasswordValues(pText, size);
    Check(MaskPasswordValues(masked.data(), masked.size()) == masked);

    // Escaped names are spelled differently in the text than in the parsed
    // tree; the byte-level masker matches the text, so leave them out here.
    std::string text(pText, size);
    delete[] pText;
    if (text.find('\\') != std::string::npos) {
        return 0;
    }
    rapidjson::Document in;
    in.Parse<rapidjson::kParseStopWhenDoneFlag>(text.c_str(), text.size());
    if (in.HasParseError() || HasNumericPassword(in)) {
        return 0;
    }
    // The mask keeps what follows the first value; compare that value only.
    rapidjson::Document out;
    out.Parse<rapidjson::kParseStopWhenDoneFlag>(masked.c_str(), masked.size());
    Check(!out.HasParseError());
    CompareMasked(in, out);
    return 0;
}
