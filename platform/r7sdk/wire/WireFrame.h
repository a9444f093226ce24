// The frames between an SDK connection and a server, over one TCP stream.
//
// Every frame is a 16-byte header followed by its payload; all integers are
// little-endian whatever the host order:
//   0  u32  magic "R7WF"
//   4  u8   version (1)
//   5  u8   type (EFrameType)
//   6  u16  flags (only kFrameFlagToCallback, on data frames)
//   8  u32  handle: the send handle a data frame belongs to; 0 on a push
//  12  u32  payload length
// Register carries the login name, RegisterAck a 4-byte result (0 accepted),
// Heartbeat and HeartbeatAck nothing, Data the packed message bytes. Each type
// has its own length bound, so a reader can refuse a frame from its header
// alone, before it holds any payload.
#ifndef R7SDK_WIRE_WIRE_FRAME_H
#define R7SDK_WIRE_WIRE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace r7wire {

constexpr std::size_t kHeaderSize = 16;
constexpr std::uint8_t kWireVersion = 1;
constexpr std::uint32_t kMaxLoginLength = 256;
// Large enough for a seat table of some hundred thousand rows.
constexpr std::uint32_t kMaxDataPayload = 32u * 1024u * 1024u;

enum EFrameType : std::uint8_t {
    kFrameRegister = 1,
    kFrameRegisterAck = 2,
    kFrameHeartbeat = 3,
    kFrameHeartbeatAck = 4,
    kFrameData = 5,
};

// On a data frame: the sender asked for no Receive, so the answer goes to the
// connection's callback. A server echoes it on the answer.
constexpr std::uint16_t kFrameFlagToCallback = 0x0001;

enum EWireError {
    kWireOk = 0,
    kWireBadMagic,
    kWireBadVersion,
    kWireUnknownType,
    kWireBadFlags,
    kWireBadLength,  // a length the frame's type does not allow
    kWireOversized,  // a data payload above the reader's limit
};

// A static text for every error.
const char* WireErrorText(EWireError error);

struct tagWireFrame {
    EFrameType type = kFrameData;
    std::uint16_t flags = 0;
    std::uint32_t handle = 0;
    const char* payload = nullptr;  // owned by whoever produced the frame
    std::uint32_t length = 0;
};

// Appends one whole frame to out. The caller keeps the payload within the
// bounds of its type.
void AppendFrame(std::string& out, EFrameType type, std::uint16_t flags, std::uint32_t handle, const void* payload,
                 std::uint32_t length);

// The register-ack payload and its result.
void AppendRegisterAck(std::string& out, std::int32_t result);
bool ReadRegisterAck(const tagWireFrame& frame, std::int32_t& result);

// Checks a header that starts at p (kHeaderSize bytes) against the protocol
// and the data limit; fills the frame's fields but not its payload.
EWireError ParseHeader(const unsigned char* p, std::uint32_t maxDataPayload, tagWireFrame& frame);

}  // namespace r7wire

#endif  // R7SDK_WIRE_WIRE_FRAME_H
