// Every packed message to the back office leaves through SendESBMsg, and
// every awaited answer is taken with RecvESBMsg; the host gets both through
// GetFunction. Both queue a trace of what passes: a send before the SDK sees
// the message, whatever the outcome; a receive only once the answer arrived.
// They run on any thread; the SDK's connection is thread-safe.
#ifndef ORVO_MESSAGING_ESB_MESSAGING_H
#define ORVO_MESSAGING_ESB_MESSAGING_H

#include "r7sdk.h"

// flags go to the SDK as they are; limit 1 waits on the process-wide
// send-rate limiter first. -1 for bad arguments, else the SDK's result.
int SendESBMsg(r7sdk::IR7Connection* pConnection, const void* lpData, int iLen, int flags, int limit);
// -1 for a null connection, else the SDK's result (0: *ppData and *pLen
// hold the answer, which stays the SDK's).
int RecvESBMsg(r7sdk::IR7Connection* pConnection, int handle, void** ppData, int* pLen, int timeoutMs, int flags);

#endif  // ORVO_MESSAGING_ESB_MESSAGING_H
