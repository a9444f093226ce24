#include "R7ErrorCodes.h"

#include "r7sdk.h"
#include "r7sdk/wire/WireFrame.h"

namespace r7sdk {

namespace {

static_assert(kR7ErrFrameOversized == kR7ErrFrameBase - r7wire::kWireOversized, "one code per wire error");
// The text below names the limit.
static_assert(r7wire::kMaxDataPayload == 32u * 1024u * 1024u, "the oversized frame's text names the limit");

struct tagCodeText {
    int code;
    const char* text;
};

const tagCodeText kTexts[] = {
    {kR7Ok, "success"},
    {kR7ErrBadArgument, "invalid argument"},
    {kR7BadFormat, "bytes that are no packed message"},
    {kR7TooLarge, "a value too large for the packed form"},
    {kR7ErrNotConnected, "the connection is not open"},
    {kR7ErrTimeout, "timed out waiting for the answer"},
    {kR7ErrConnectTimeout, "no server accepted the connection and the registration within the timeout"},
    {kR7ErrConnectRefused, "the server refused the connection"},
    {kR7ErrResolve, "the server's host name could not be resolved"},
    {kR7ErrNoServers, "no usable server address (host:port) in the setting r7sdk/servers"},
    {kR7ErrSafeLevel, "the setting safe/safe_level is not \"none\": only plain TCP is supported"},
    {kR7ErrRegisterRefused, "the server refused the registration"},
    {kR7ErrRegisterLost, "the server closed the connection before answering the registration"},
    {kR7ErrLoginTooLong, "the login name (r7sdk/login_name) is longer than 256 bytes"},
    {kR7ErrSendQueueFull, "the send queue is full (r7sdk/send_queue_size)"},
    {kR7ErrMessageTooLarge, "the message is larger than the largest frame allowed"},
    {kR7ErrClosed, "the connection closed while waiting"},
    {kR7ErrPeerClosed, "the server closed the connection"},
    {kR7ErrSocket, "socket error on the connection"},
    {kR7ErrHeartbeat, "the server answered no heartbeat: connection given up"},
    {kR7ErrUnexpectedFrame, "the server sent a frame out of turn"},
    {kR7ErrAborted, "the connect was abandoned by Disconnect"},
    {kR7ErrResources, "out of resources (thread, descriptor or memory)"},
    {kR7ErrNotSupported, "operation not supported"},
    {kR7ErrLocalClose, "closed by Disconnect"},
    {kR7ErrFrameBase - r7wire::kWireBadMagic, "malformed frame from the peer: bad magic"},
    {kR7ErrFrameBase - r7wire::kWireBadVersion, "malformed frame from the peer: unknown protocol version"},
    {kR7ErrFrameBase - r7wire::kWireUnknownType, "malformed frame from the peer: unknown frame type"},
    {kR7ErrFrameBase - r7wire::kWireBadFlags, "malformed frame from the peer: flags not allowed"},
    {kR7ErrFrameBase - r7wire::kWireBadLength, "malformed frame from the peer: length not allowed for its type"},
    {kR7ErrFrameOversized,
     "a frame from the peer exceeded the frame limit of 32 MiB (33554432 bytes): connection closed"},
    {kStatusConnecting, "connecting"},
    {kStatusConnected, "connected, not registered"},
    {kStatusConnected | kStatusRegistered, "connected and registered"},
};

}  // namespace

const char* R7ErrorText(int code) {
    for (const tagCodeText& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    return "unknown result code";
}

}  // namespace r7sdk
