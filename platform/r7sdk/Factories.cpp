// The SDK's factories for the configuration and the message; each object
// comes with no reference, its creator adds the first.
#include <new>

#include "R7Config.h"
#include "R7Message.h"
#include "r7sdk.h"

extern "C" {

R7SDK_API r7sdk::IR7Config* NewConfig() { return new (std::nothrow) r7sdk::CR7Config(); }

// The first argument is reserved and not read.
R7SDK_API r7sdk::IR7Message* NewMessage(int, const char* szFunction, int messageType) {
    try {
        return new (std::nothrow) r7sdk::CR7Message(szFunction, messageType);
    } catch (...) {
        return nullptr;
    }
}
}
