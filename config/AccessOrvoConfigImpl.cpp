#include "config/AccessOrvoConfigImpl.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "support/SdkFactory.h"

namespace {

const char kNoText[] = "";

// The whole text must be one decimal integer of address width.
std::intptr_t ParseAddress(const char* szText) {
    if (szText == nullptr || *szText == '\0') {
        return 0;
    }
    errno = 0;
    char* pEnd = nullptr;
    long long llValue = std::strtoll(szText, &pEnd, 10);
    if (errno != 0 || pEnd == szText || *pEnd != '\0' || llValue < INTPTR_MIN || llValue > INTPTR_MAX) {
        return 0;
    }
    return static_cast<std::intptr_t>(llValue);
}

}  // namespace

CAccessOrvoConfigImpl::CAccessOrvoConfigImpl() : m_pInnerConfig(SdkNewConfig()) {}

CAccessOrvoConfigImpl::~CAccessOrvoConfigImpl() {
    VANTO2::CAutoMutex lock(m_mutex);
    if (m_pInnerConfig != nullptr) {
        m_pInnerConfig->Release();
        m_pInnerConfig = nullptr;
    }
}

r7sdk::IR7Config* CAccessOrvoConfigImpl::GetInnerConfig() { return m_pInnerConfig; }

int CAccessOrvoConfigImpl::AddRef() { return m_pInnerConfig != nullptr ? m_pInnerConfig->AddRef() : 0; }

int CAccessOrvoConfigImpl::CallFirstOperation(std::uintptr_t arg) {
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->FirstOperation(arg) : -1;
}

int CAccessOrvoConfigImpl::CallSecondOperation(std::uintptr_t arg) {
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->SecondOperation(arg) : -1;
}

const char* CAccessOrvoConfigImpl::GetString(const char* section, const char* entry, const char* defaultValue) {
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->GetString(section, entry, defaultValue) : defaultValue;
}

int CAccessOrvoConfigImpl::GetInt(const char* section, const char* entry, int defaultValue) {
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->GetInt(section, entry, defaultValue) : defaultValue;
}

int CAccessOrvoConfigImpl::SetString(const char* section, const char* entry, const char* value) {
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->SetString(section, entry, value) : -1;
}

int CAccessOrvoConfigImpl::SetInt(const char* section, const char* entry, int value) {
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->SetInt(section, entry, value) : -1;
}

std::intptr_t CAccessOrvoConfigImpl::GetPtrValue(const char* section, const char* entry) {
    VANTO2::CAutoMutex lock(m_mutex);
    if (m_pInnerConfig == nullptr) {
        return 0;
    }
    // Parsed under the lock, so a rewrite of the entry cannot race the read.
    return ParseAddress(m_pInnerConfig->GetString(section, entry, kNoText));
}

int CAccessOrvoConfigImpl::SetPtrValue(const char* section, const char* entry, std::intptr_t value) {
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%" PRIdPTR, value);
    VANTO2::CAutoMutex lock(m_mutex);
    return m_pInnerConfig != nullptr ? m_pInnerConfig->SetString(section, entry, szText) : -1;
}
