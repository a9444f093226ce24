// Interim: the SDK makes no connection until its unit replaces this file.
#include "r7sdk.h"

extern "C" {
r7sdk::IR7Connection* NewConnection(r7sdk::IR7Config*) { return nullptr; }
}
