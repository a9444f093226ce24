#include "R7Config.h"

#include <climits>

namespace r7sdk {

int CR7Config::QueryInterface(std::uintptr_t iid, std::uintptr_t ppv) {
    if (iid != kR7QueryTextsHeld) {
        return kR7NotSupported;
    }
    if (ppv == 0) {
        return kR7InvalidArgument;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    *reinterpret_cast<std::uint64_t*>(ppv) = m_texts.size();
    return kR7Ok;
}

int CR7Config::FirstOperation(std::uintptr_t) { return kR7Ok; }

int CR7Config::SecondOperation(std::uintptr_t) { return kR7Ok; }

const char* CR7Config::GetString(const char* section, const char* entry, const char* defaultValue) {
    if (section == nullptr || entry == nullptr) {
        return defaultValue;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(Key(section, entry));
        if (it == m_entries.end()) {
            return defaultValue;
        }
        tagEntry& e = it->second;
        if (e.szText == nullptr) {
            e.szText = _Hold_locked(std::to_string(e.iValue).c_str());
        }
        return e.szText;
    } catch (...) {
        return defaultValue;
    }
}

int CR7Config::GetInt(const char* section, const char* entry, int defaultValue) {
    if (section == nullptr || entry == nullptr) {
        return defaultValue;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(Key(section, entry));
        return it == m_entries.end() ? defaultValue : it->second.iValue;
    } catch (...) {
        return defaultValue;
    }
}

int CR7Config::SetString(const char* section, const char* entry, const char* value) {
    if (section == nullptr || entry == nullptr || value == nullptr) {
        return kR7InvalidArgument;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[Key(section, entry)] = tagEntry{_Hold_locked(value), LeadingInt(value)};
        return kR7Ok;
    } catch (...) {
        return kR7InvalidArgument;
    }
}

int CR7Config::SetInt(const char* section, const char* entry, int value) {
    if (section == nullptr || entry == nullptr) {
        return kR7InvalidArgument;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[Key(section, entry)] = tagEntry{nullptr, value};
        return kR7Ok;
    } catch (...) {
        return kR7InvalidArgument;
    }
}

const char* CR7Config::_Hold_locked(const char* szText) {
    std::string text(szText);
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        it = m_texts.insert(std::move(text)).first;
    }
    return it->c_str();
}

int CR7Config::LeadingInt(const char* szText) {
    if (szText == nullptr) {
        return 0;
    }
    const char* p = szText;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        ++p;
    }
    // Accumulated as a negative number so INT_MIN needs no special case.
    long long llValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (llValue > LLONG_MIN / 100) {
            llValue = llValue * 10 - (*p - '0');
        }
    }
    if (!bNegative) {
        llValue = -llValue;
    }
    if (llValue < INT_MIN) {
        return INT_MIN;
    }
    if (llValue > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(llValue);
}

}  // namespace r7sdk
