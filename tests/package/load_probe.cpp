// Loads a plug-in file the way a host does and says what the loader made of
// it: the version text and the SDK file that came with it, or the loader's
// reason. It links no SDK of its own, so the plug-in's own search decides.
//
//   load_probe PLUGIN   exit 0: "version=<text>" and "sdk=<path>"; 1: "dlopen: <reason>"
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AccessManagerInterface.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_probe PLUGIN\n");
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
