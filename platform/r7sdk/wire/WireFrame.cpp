#include "r7sdk/wire/WireFrame.h"

#include <cstring>

namespace r7wire {

namespace {

const unsigned char kMagic[4] = {'R', '7', 'W', 'F'};

void PutU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t GetU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t GetU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

const char* WireErrorText(EWireError error) {
    switch (error) {
        case kWireOk:
            return "no error";
        case kWireBadMagic:
            return "frame does not start with the protocol's magic";
        case kWireBadVersion:
            return "frame of an unknown protocol version";
        case kWireUnknownType:
            return "frame of an unknown type";
        case kWireBadFlags:
            return "frame with flags its type does not allow";
        case kWireBadLength:
            return "frame with a length its type does not allow";
        case kWireOversized:
            return "frame larger than the largest message allowed";
    }
    return "unknown frame error";
}

void AppendFrame(std::string& out, EFrameType type, std::uint16_t flags, std::uint32_t handle, const void* payload,
                 std::uint32_t length) {
    unsigned char header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    header[4] = kWireVersion;
    header[5] = type;
    PutU16(header + 6, flags);
    PutU32(header + 8, handle);
    PutU32(header + 12, length);
    out.append(reinterpret_cast<const char*>(header), kHeaderSize);
    if (length > 0) out.append(static_cast<const char*>(payload), length);
}

void AppendRegisterAck(std::string& out, std::int32_t result) {
    unsigned char body[4];
    PutU32(body, static_cast<std::uint32_t>(result));
    AppendFrame(out, kFrameRegisterAck, 0, 0, body, sizeof body);
}

bool ReadRegisterAck(const tagWireFrame& frame, std::int32_t& result) {
    if (frame.type != kFrameRegisterAck || frame.length != 4 || frame.payload == nullptr) return false;
    result = static_cast<std::int32_t>(GetU32(reinterpret_cast<const unsigned char*>(frame.payload)));
    return true;
}

EWireError ParseHeader(const unsigned char* p, std::uint32_t maxDataPayload, tagWireFrame& frame) {
    if (std::memcmp(p, kMagic, 4) != 0) return kWireBadMagic;
    if (p[4] != kWireVersion) return kWireBadVersion;
    const std::uint8_t type = p[5];
    const std::uint16_t flags = GetU16(p + 6);
    const std::uint32_t length = GetU32(p + 12);
    switch (type) {
        case kFrameRegister:
            if (flags != 0) return kWireBadFlags;
            if (length > kMaxLoginLength) return kWireBadLength;
            break;
        case kFrameRegisterAck:
            if (flags != 0) return kWireBadFlags;
            if (length != 4) return kWireBadLength;
            break;
        case kFrameHeartbeat:
        case kFrameHeartbeatAck:
            if (flags != 0) return kWireBadFlags;
            if (length != 0) return kWireBadLength;
            break;
        case kFrameData:
            if ((flags & ~kFrameFlagToCallback) != 0) return kWireBadFlags;
            if (length > maxDataPayload) return kWireOversized;
            break;
        default:
            return kWireUnknownType;
    }
    frame.type = static_cast<EFrameType>(type);
    frame.flags = flags;
    frame.handle = GetU32(p + 8);
    frame.length = length;
    frame.payload = nullptr;
    return kWireOk;
}

}  // namespace r7wire
