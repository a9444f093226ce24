// What a host does with the installed package: compiles against every
// boundary header, links the SDK, and loads the plug-in by its file.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AccessManagerInterface.h"
#include "ConfigInterface.h"
#include "HostInterface.h"
#include "PublishedRecords.h"
#include "r7sdk.h"

namespace {

// Counts failed checks, so that one run reports as many as it can before main turns the count into
// an exit status.
int g_iFailures = 0;

void Check(bool bOk, const std::string& what) {
    if (!bOk) {
        std::fprintf(stderr, "consumer: %s\n", what.c_str());
        ++g_iFailures;
    }
}

}  // namespace

int main() {
    // The linked SDK.
    r7sdk::IR7Message* pOwn = NewMessage(0, "101", r7sdk::kMessageTypeBusiness);
    Check(pOwn != nullptr, "the linked SDK made no message");
    if (pOwn != nullptr) {
        // Holds a reference while the function text is compared; the comparison has to come before
        // Release.
        pOwn->AddRef();
        Check(std::strcmp(pOwn->GetFunction(), "101") == 0, "the linked SDK's message lost its function");
        pOwn->Release();
    }

    // RTLD_NOW resolves every function at load, so a missing symbol fails here and not at some
    // later call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded afterwards.
    void* hModule = dlopen(ORVO_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        // dlerror may return null, which must not reach a %s.
        const char* szWhy = dlerror();
        std::fprintf(stderr, "consumer: cannot load %s: %s\n", ORVO_PLUGIN_FILE, szWhy != nullptr ? szWhy : "?");
        // Returns at once instead of counting a failure, because everything below needs the
        // module.
        return 1;
    }
    auto pfnVersion = reinterpret_cast<PFN_GET_VERSION_INFO>(dlsym(hModule, "GetVersionInfo"));
    auto pfnCreate = reinterpret_cast<PFN_CREATE_ACCESS_MANAGER>(dlsym(hModule, "CreateAccessManager"));
    auto pfnFree = reinterpret_cast<PFN_FREE_ACCESS_MANAGER>(dlsym(hModule, "FreeAccessManager"));
    auto pfnNewMessage = reinterpret_cast<PFN_ACCESS_NEW_MESSAGE>(dlsym(hModule, "AccessNewMessage"));
    // All four pointers are checked before the first is called; a null one would crash.
    if (pfnVersion == nullptr || pfnCreate == nullptr || pfnFree == nullptr || pfnNewMessage == nullptr) {
        std::fprintf(stderr, "consumer: %s lacks an export\n", ORVO_PLUGIN_FILE);
        return 1;
    }

    // The package's version and the plug-in's text are the same number.
    const std::string expected = std::string("V") + ORVO_PACKAGE_VERSION;
    Check(expected == pfnVersion(),
          "GetVersionInfo gave '" + std::string(pfnVersion()) + "', the package is " + ORVO_PACKAGE_VERSION);

    CAccessManagerInterface* pManager = pfnCreate();
    Check(pManager != nullptr, "CreateAccessManager gave null");
    if (pManager != nullptr) {
        Check(pManager->GetConfig() == nullptr, "a manager before Init has a configuration");
        // Passes the address of the pointer so that the plug-in can clear the host's copy, which
        // the next check confirms.
        pfnFree(&pManager);
        Check(pManager == nullptr, "FreeAccessManager left the host's pointer set");
    }

    // The plug-in's messages come from the same SDK as the host's.
    r7sdk::IR7Message* pMsg = pfnNewMessage(0, "102", r7sdk::kMessageTypeBusiness);
    Check(pMsg != nullptr, "AccessNewMessage gave null");
    if (pMsg != nullptr) {
        pMsg->AddRef();
        Check(std::strcmp(pMsg->GetFunction(), "102") == 0, "AccessNewMessage's message lost its function");
        pMsg->Release();
    }

    if (g_iFailures == 0) {
        std::printf("consumer: %s %s\n", ORVO_PLUGIN_FILE, pfnVersion());
    }
    // Any failed check makes the exit status 1, which is what a calling script sees.
    return g_iFailures == 0 ? 0 : 1;
}
