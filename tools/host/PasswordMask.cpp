#include "tools/host/PasswordMask.h"

#include <algorithm>
#include <cctype>

namespace orvo_host {

const char* const kPasswordMask = "******";

bool IsPasswordKey(const std::string& key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("password") != std::string::npos;
}

namespace {

// From the opening quote at i, the index just past the closing quote, or
// npos when the string does not end.
size_t SkipString(const std::string& text, size_t i) {
    for (size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == '\\') {
            ++j;
        } else if (text[j] == '"') {
            return j + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

std::string MaskPasswordMembers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out.push_back(text[i++]);
            continue;
        }
        size_t iKeyEnd = SkipString(text, i);
        if (iKeyEnd == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, iKeyEnd - i);
        std::string key = text.substr(i + 1, iKeyEnd - i - 2);
        i = iKeyEnd;
        // A member name is a string followed by a colon.
        size_t j = i;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j >= text.size() || text[j] != ':' || !IsPasswordKey(key)) {
            continue;
        }
        ++j;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j >= text.size() || text[j] != '"') {
            continue;
        }
        size_t iValueEnd = SkipString(text, j);
        out.append(text, i, j - i);
        out.push_back('"');
        out.append(kPasswordMask);
        out.push_back('"');
        // An unterminated value is masked to the end: better than showing it.
        i = iValueEnd == std::string::npos ? text.size() : iValueEnd;
    }
    return out;
}

std::string MaskSecret(const std::string& text, const std::string& secret) {
    if (secret.size() < 4) {
        return text;
    }
    std::string out;
    size_t i = 0;
    for (;;) {
        size_t j = text.find(secret, i);
        if (j == std::string::npos) {
            out.append(text, i, std::string::npos);
            return out;
        }
        out.append(text, i, j - i);
        out.append(kPasswordMask);
        i = j + secret.size();
    }
}

}  // namespace orvo_host
