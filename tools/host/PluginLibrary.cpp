#include "tools/host/PluginLibrary.h"

#include <dlfcn.h>

namespace orvo_host {

CPluginLibrary::~CPluginLibrary() { Close(); }

void CPluginLibrary::Close() {
    if (m_hModule != nullptr) {
        dlclose(m_hModule);
        m_hModule = nullptr;
    }
    pfnCreateAccessManager = nullptr;
    pfnFreeAccessManager = nullptr;
    pfnAccessNewMessage = nullptr;
    pfnGetBuildTime = nullptr;
    pfnGetVersionInfo = nullptr;
}

bool CPluginLibrary::Open(const std::string& path, std::string* pError) {
    Close();
    // A path without a slash would make dlopen search the library path; the
    // host means the file it names.
    std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    // RTLD_NODELETE: the SDK beside the plug-in may still run a thread when
    // the host lets go of the module; it must not be unmapped under it.
    m_hModule = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_hModule == nullptr) {
        const char* why = dlerror();
        *pError = "cannot load the plug-in '" + path + "': " + (why != nullptr ? why : "unknown loader error");
        return false;
    }
    const struct {
        const char* szName;
        void** ppfn;
    } exports[] = {{"CreateAccessManager", reinterpret_cast<void**>(&pfnCreateAccessManager)},
                   {"FreeAccessManager", reinterpret_cast<void**>(&pfnFreeAccessManager)},
                   {"AccessNewMessage", reinterpret_cast<void**>(&pfnAccessNewMessage)},
                   {"GetBuildTime", reinterpret_cast<void**>(&pfnGetBuildTime)},
                   {"GetVersionInfo", reinterpret_cast<void**>(&pfnGetVersionInfo)}};
    for (const auto& e : exports) {
        dlerror();
        void* p = dlsym(m_hModule, e.szName);
        if (p == nullptr) {
            *pError = "the plug-in '" + path + "' has no export '" + e.szName + "'";
            Close();
            return false;
        }
        *e.ppfn = p;
    }
    return true;
}

}  // namespace orvo_host
