// Every SDK object the plug-in makes comes through these three calls, which
// forward to the SDK's factories. Tests replace the table to reach failures
// that a working SDK seldom gives (a factory returning null).
#ifndef ORVO_SUPPORT_SDK_FACTORY_H
#define ORVO_SUPPORT_SDK_FACTORY_H

#include "r7sdk.h"

struct tagSdkFactory {
    r7sdk::IR7Config* (*pfnNewConfig)();
    r7sdk::IR7Connection* (*pfnNewConnection)(r7sdk::IR7Config* pConfig);
    r7sdk::IR7Message* (*pfnNewMessage)(int flags, const char* szFunction, int messageType);
};

r7sdk::IR7Config* SdkNewConfig();
r7sdk::IR7Connection* SdkNewConnection(r7sdk::IR7Config* pConfig);
r7sdk::IR7Message* SdkNewMessage(int flags, const char* szFunction, int messageType);

// The SDK's own factories.
tagSdkFactory DefaultSdkFactory();
// Installs a table and returns the one it replaces. Not for use while other
// threads make SDK objects.
tagSdkFactory SetSdkFactory(const tagSdkFactory& factory);

#endif  // ORVO_SUPPORT_SDK_FACTORY_H
