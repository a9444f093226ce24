#include "support/SdkFactory.h"

#include <atomic>

namespace {

std::atomic<r7sdk::IR7Config* (*)()> s_pfnNewConfig{&NewConfig};
std::atomic<r7sdk::IR7Connection* (*)(r7sdk::IR7Config*)> s_pfnNewConnection{&NewConnection};
std::atomic<r7sdk::IR7Message* (*)(int, const char*, int)> s_pfnNewMessage{&NewMessage};

}  // namespace

r7sdk::IR7Config* SdkNewConfig() { return s_pfnNewConfig.load()(); }

r7sdk::IR7Connection* SdkNewConnection(r7sdk::IR7Config* pConfig) { return s_pfnNewConnection.load()(pConfig); }

r7sdk::IR7Message* SdkNewMessage(int flags, const char* szFunction, int messageType) {
    return s_pfnNewMessage.load()(flags, szFunction, messageType);
}

tagSdkFactory DefaultSdkFactory() { return tagSdkFactory{&NewConfig, &NewConnection, &NewMessage}; }

tagSdkFactory SetSdkFactory(const tagSdkFactory& factory) {
    tagSdkFactory previous{s_pfnNewConfig.exchange(factory.pfnNewConfig),
                           s_pfnNewConnection.exchange(factory.pfnNewConnection),
                           s_pfnNewMessage.exchange(factory.pfnNewMessage)};
    return previous;
}
