// The configuration adapter: the host-facing configuration over one SDK
// configuration object, shared with the SDK and the host.
//
// - Every entry operation holds the adapter's lock for its one call into the
//   SDK object; GetInnerConfig and AddRef take no lock. A text from
//   GetString belongs to the SDK object and is read after the lock is gone.
// - Address entries are kept as decimal text, because an address is wider
//   than the SDK's int entry here; an absent or non-numeric one reads as 0.
// - The adapter holds one reference on the SDK object and gives it back in
//   its destructor; AddRef adds references to the SDK object, not to itself.
// - While the SDK gave no object, reads answer their default and writes -1.
#ifndef ORVO_CONFIG_ACCESS_ORVO_CONFIG_IMPL_H
#define ORVO_CONFIG_ACCESS_ORVO_CONFIG_IMPL_H

#include <cstdint>

#include "ConfigInterface.h"
#include "r7sdk.h"
#include "vanto2/ThreadMutex.h"

class CAccessOrvoConfigImpl : public CConfigInterface {
public:
    CAccessOrvoConfigImpl();
    ~CAccessOrvoConfigImpl() override;
    CAccessOrvoConfigImpl(const CAccessOrvoConfigImpl&) = delete;
    CAccessOrvoConfigImpl& operator=(const CAccessOrvoConfigImpl&) = delete;

    r7sdk::IR7Config* GetInnerConfig() override;
    int AddRef() override;
    int CallFirstOperation(std::uintptr_t arg) override;
    int CallSecondOperation(std::uintptr_t arg) override;
    const char* GetString(const char* section, const char* entry, const char* defaultValue) override;
    int GetInt(const char* section, const char* entry, int defaultValue) override;
    int SetString(const char* section, const char* entry, const char* value) override;
    int SetInt(const char* section, const char* entry, int value) override;
    std::intptr_t GetPtrValue(const char* section, const char* entry) override;
    int SetPtrValue(const char* section, const char* entry, std::intptr_t value) override;

private:
    r7sdk::IR7Config* m_pInnerConfig;
    VANTO2::CThreadMutex m_mutex;
};

#endif  // ORVO_CONFIG_ACCESS_ORVO_CONFIG_IMPL_H
