// Result codes of the stand-in SDK's connection, and their texts. Every code
// is 0 (success) or negative; a close reason handed to OnClose is one of them
// too. The texts are static and never change.
#ifndef R7SDK_R7_ERROR_CODES_H
#define R7SDK_R7_ERROR_CODES_H

#include "R7Result.h"

namespace r7sdk {

// The codes the objects share (R7Result.h) keep their meaning here.
constexpr int kR7ErrBadArgument = kR7InvalidArgument;
constexpr int kR7ErrNotSupported = kR7NotSupported;
constexpr int kR7ErrNotConnected = -10;
constexpr int kR7ErrTimeout = -11;
constexpr int kR7ErrConnectTimeout = -12;
constexpr int kR7ErrConnectRefused = -13;
constexpr int kR7ErrResolve = -14;
constexpr int kR7ErrNoServers = -15;
constexpr int kR7ErrSafeLevel = -16;
constexpr int kR7ErrRegisterRefused = -17;
constexpr int kR7ErrRegisterLost = -18;
constexpr int kR7ErrLoginTooLong = -19;
constexpr int kR7ErrSendQueueFull = -20;
constexpr int kR7ErrMessageTooLarge = -21;
constexpr int kR7ErrClosed = -22;
constexpr int kR7ErrPeerClosed = -23;
constexpr int kR7ErrSocket = -24;
constexpr int kR7ErrHeartbeat = -25;
constexpr int kR7ErrUnexpectedFrame = -26;
constexpr int kR7ErrAborted = -27;
constexpr int kR7ErrResources = -28;
constexpr int kR7ErrLocalClose = -29;
// A malformed frame from the peer: kR7ErrFrameBase minus the wire error
// (r7wire::EWireError), so every kind keeps its own text.
constexpr int kR7ErrFrameBase = -40;
// A data frame longer than the wire allows (r7wire::kWireOversized): the
// close reason, and what a Receive waiting at that moment returns.
constexpr int kR7ErrFrameOversized = kR7ErrFrameBase - 6;

// Status bits of GetStatus; kStatusRegistered (0x20) is in r7sdk.h.
constexpr int kStatusConnecting = 0x01;
constexpr int kStatusConnected = 0x02;

// The text of a result code or of a status value.
const char* R7ErrorText(int code);

}  // namespace r7sdk

#endif  // R7SDK_R7_ERROR_CODES_H
