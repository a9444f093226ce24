// The module's five exports. None lets an exception reach the host.
#include <cstdio>
#include <new>

#include "AccessManagerInterface.h"
#include "plugin/AccessOrvoManagerImpl.h"
#include "support/SdkFactory.h"

#ifndef ORVO_VERSION_TEXT
#error "ORVO_VERSION_TEXT comes from the project's version in CMakeLists.txt"
#endif

namespace {

const char kVersionInfo[] = ORVO_VERSION_TEXT;

}  // namespace

extern "C" {

CAccessManagerInterface* CreateAccessManager() {
    try {
        return new (std::nothrow) CAccessOrvoManagerImpl();
    } catch (...) {
        return nullptr;
    }
}

void FreeAccessManager(CAccessManagerInterface** ppManager) {
    if (ppManager == nullptr || *ppManager == nullptr) {
        return;
    }
    try {
        delete *ppManager;
    } catch (...) {
    }
    *ppManager = nullptr;
}

r7sdk::IR7Message* AccessNewMessage(int flags, const char* szFunction, int messageType) {
    try {
        return SdkNewMessage(flags, szFunction, messageType);
    } catch (...) {
        return nullptr;
    }
}

void GetBuildTime(char* szBuffer, int iSize) {
    if (szBuffer == nullptr || iSize <= 0) {
        return;
    }
    // snprintf cuts to size - 1 characters and always ends with a NUL.
    std::snprintf(szBuffer, static_cast<size_t>(iSize), "%s %s", __DATE__, __TIME__);
}

const char* GetVersionInfo() { return kVersionInfo; }

}  // extern "C"
