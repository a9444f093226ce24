// Loads a plug-in file the way a host does and says what the loader made of
// it: the version text and the SDK file that came with it, or the loader's
// reason. It links no SDK of its own, so the plug-in's own search decides.
//
//   load_probe PLUGIN
//       exit 0: "version=<text>" and "sdk=<path>"; 1: "dlopen: <reason>"
//   load_probe --reload N SERVERS PLUGIN
//       N rounds of dlopen, CreateAccessManager, Init against SERVERS,
//       Uninit, FreeAccessManager, dlclose; prints "init=0" and the heap in
//       use after the first round and after the last, "heap=<first> <last>"
//       in bytes ("heap=unmeasured" under a sanitizer, whose heap is its
//       own). Exit 1 when a round cannot load the plug-in, find an export or
//       pass Init.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AccessManagerInterface.h"
#include "tests/support/ProcessMemory.h"

namespace {

int FindSdk(struct dl_phdr_info* pInfo, size_t, void* pData) {
    const char* szName = pInfo->dlpi_name;
    const char* szSlash = szName != nullptr ? std::strrchr(szName, '/') : nullptr;
    if (szSlash != nullptr && std::strcmp(szSlash + 1, "libr7sdk.so") == 0) {
        *static_cast<std::string*>(pData) = szName;
        return 1;
    }
    return 0;
}

int QuietLog(int, const char*, ...) { return 0; }
int QuietTrace(const char*, int) { return 0; }
int QuietDeliver(const void*, int) { return 0; }

// One host's life of the module, from its load to its unload.
bool OneRound(const char* szPlugin, const tagAccessCmd& cmd) {
    void* hModule = dlopen(szPlugin, RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        const char* szWhy = dlerror();
        std::printf("dlopen: %s\n", szWhy != nullptr ? szWhy : "unknown reason");
        return false;
    }
    auto pfnCreate = reinterpret_cast<PFN_CREATE_ACCESS_MANAGER>(dlsym(hModule, "CreateAccessManager"));
    auto pfnFree = reinterpret_cast<PFN_FREE_ACCESS_MANAGER>(dlsym(hModule, "FreeAccessManager"));
    CAccessManagerInterface* pManager = pfnCreate != nullptr && pfnFree != nullptr ? pfnCreate() : nullptr;
    if (pManager == nullptr) {
        std::printf("dlsym: no manager from %s\n", szPlugin);
        dlclose(hModule);
        return false;
    }
    const tagHostCallbacks callbacks = {&QuietLog, &QuietTrace, &QuietDeliver};
    const int iInit = pManager->Init("reload", &cmd, &callbacks);
    pManager->Uninit();
    pfnFree(&pManager);
    if (dlclose(hModule) != 0) {
        std::printf("dlclose: %s\n", dlerror());
        return false;
    }
    if (iInit != 0) {
        std::printf("init=%d\n", iInit);
        return false;
    }
    return true;
}

int Reload(int nRounds, const char* szServers, const char* szPlugin) {
    tagAccessCmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    std::snprintf(cmd.szServers, sizeof(cmd.szServers), "%s", szServers);
    std::snprintf(cmd.szOpBranchNo, sizeof(cmd.szOpBranchNo), "8001");
    std::snprintf(cmd.szOperatorNo, sizeof(cmd.szOperatorNo), "op-reload");
    std::snprintf(cmd.szOpPassword, sizeof(cmd.szOpPassword), "reload-pw");
    std::snprintf(cmd.szOpStation, sizeof(cmd.szOpStation), "st-reload");
    cmd.iInitDate = 20240102;
    cmd.iProductType = 1;
    cmd.iLoadModel = 0;
    std::size_t nFirst = 0;
    for (int i = 0; i < nRounds; ++i) {
        if (!OneRound(szPlugin, cmd)) return 1;
        if (i == 0) {
            // The loader's and the C library's own first-use allocations
            // belong to the process, not to a round.
            nFirst = mallinfo2().uordblks;
        }
    }
    std::printf("init=0\n");
    if (!orvo_test::kPlainHeap) {
        std::printf("heap=unmeasured\n");
        return 0;
    }
    std::printf("heap=%zu %zu\n", nFirst, mallinfo2().uordblks);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--reload") == 0) {
        return Reload(std::atoi(argv[2]), argv[3], argv[4]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_probe PLUGIN | load_probe --reload N SERVERS PLUGIN\n");
        return 2;
    }
    void* hModule = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        const char* szWhy = dlerror();
        std::printf("dlopen: %s\n", szWhy != nullptr ? szWhy : "unknown reason");
        return 1;
    }
    auto pfnVersion = reinterpret_cast<PFN_GET_VERSION_INFO>(dlsym(hModule, "GetVersionInfo"));
    if (pfnVersion == nullptr) {
        std::printf("dlsym: no GetVersionInfo\n");
        return 1;
    }
    std::string sdk;
    dl_iterate_phdr(FindSdk, &sdk);
    std::printf("version=%s\nsdk=%s\n", pfnVersion(), sdk.c_str());
    return 0;
}
