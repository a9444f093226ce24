// The access plug-in as a host loads it: by path with dlopen, its five
// exports found by their plain names. Nothing of the plug-in is linked in.
#ifndef ORVO_HOST_PLUGIN_LIBRARY_H
#define ORVO_HOST_PLUGIN_LIBRARY_H

#include <string>

#include "AccessManagerInterface.h"

namespace orvo_host {

class CPluginLibrary {
public:
    CPluginLibrary() = default;
    ~CPluginLibrary();
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    // Loads the module and finds every export; on failure says which step
    // failed (the loader's own text, or the missing export's name) and keeps
    // nothing loaded.
    bool Open(const std::string& path, std::string* pError);
    bool IsOpen() const { return m_hModule != nullptr; }

    PFN_CREATE_ACCESS_MANAGER pfnCreateAccessManager = nullptr;
    PFN_FREE_ACCESS_MANAGER pfnFreeAccessManager = nullptr;
    PFN_ACCESS_NEW_MESSAGE pfnAccessNewMessage = nullptr;
    PFN_GET_BUILD_TIME pfnGetBuildTime = nullptr;
    PFN_GET_VERSION_INFO pfnGetVersionInfo = nullptr;

private:
    void Close();

    void* m_hModule = nullptr;
};

}  // namespace orvo_host

#endif  // ORVO_HOST_PLUGIN_LIBRARY_H
