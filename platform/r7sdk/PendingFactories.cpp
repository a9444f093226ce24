// Interim: the SDK makes no object until its units replace this file.
#include "r7sdk.h"

extern "C" {
r7sdk::IR7Config* NewConfig() { return nullptr; }
r7sdk::IR7Connection* NewConnection(r7sdk::IR7Config*) { return nullptr; }
r7sdk::IR7Message* NewMessage(int, const char*, int) { return nullptr; }
}
