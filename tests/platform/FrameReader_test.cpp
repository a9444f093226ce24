/*
 * Builds byte streams with the wire helpers, pushes them through a CFrameReader and checks the
 * frames, errors and buffer sizes that come out. Feed is the shared driver: it asks for write
 * space, copies a piece in, commits it and then drains every complete frame before writing again.
 * Malformed input is made by patching single header fields of good frames, so each case reaches
 * one particular check.
 */
#include "r7sdk/wire/FrameReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "r7sdk/wire/WireFrame.h"

namespace {

using r7wire::CFrameReader;
using r7wire::tagWireFrame;

std::string Frame(r7wire::EFrameType type, std::uint16_t flags, std::uint32_t handle, const std::string& payload) {
    std::string out;
    r7wire::AppendFrame(out, type, flags, handle, payload.data(), static_cast<std::uint32_t>(payload.size()));
    return out;
}

// Feeds bytes in pieces of at most chunk bytes, collecting every frame.
struct Collected {
    std::vector<tagWireFrame> frames;
    std::vector<std::string> payloads;
    // Starts as kNeedMore, so Feed's loop can begin and empty input reports that nothing is wrong.
    CFrameReader::EResult last = CFrameReader::kNeedMore;
};

Collected Feed(CFrameReader& reader, const std::string& bytes, std::size_t chunk) {
    Collected got;
    std::size_t pos = 0;
    // Stops at the first error; bytes after it are never offered to the reader.
    while (pos < bytes.size() && got.last != CFrameReader::kError) {
        std::size_t available = 0;
        char* space = reader.WriteSpace(available);
        // The smallest of the space offered, the piece size asked for and the bytes left.
        // WriteSpace has to offer at least one byte, or pos would never advance.
        const std::size_t n = std::min({available, chunk, bytes.size() - pos});
        std::memcpy(space, bytes.data() + pos, n);
        // Tells the reader how much of the offered space was really filled, which may be less than
        // all of it.
        reader.Commit(n);
        pos += n;
        tagWireFrame frame;
        // One piece can complete several frames, so Next is called until it answers something
        // else. That last answer, kNeedMore or kError, stays in got.last for the caller.
        while ((got.last = reader.Next(frame)) == CFrameReader::kFrame) {
            got.frames.push_back(frame);
            // Copies the payload at once, so the collected text does not depend on what later
            // writes do to the reader's buffer.
            got.payloads.emplace_back(frame.payload, frame.length);
        }
    }
    return got;
}

TEST(FrameReader, ReadsEveryFrameWhateverTheChunking) {
    // Far larger than the 64 bytes the reader starts with, so the buffer has to grow in the middle
    // of the stream.
    const std::string big(100000, 'x');
    const std::string stream =
        Frame(r7wire::kFrameRegister, 0, 0, "登录名") + Frame(r7wire::kFrameHeartbeat, 0, 0, "") +
        Frame(r7wire::kFrameData, r7wire::kFrameFlagToCallback, 7, "abc") +
        Frame(r7wire::kFrameData, 0, 0xfffffffeu, big) + Frame(r7wire::kFrameHeartbeatAck, 0, 0, "");
    // Pieces of one byte split every header and payload at each possible place; the last size lets
    // whole frames arrive together.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE(chunk);
        CFrameReader reader(64);
        const Collected got = Feed(reader, stream, chunk);
        ASSERT_EQ(got.last, CFrameReader::kNeedMore);
        ASSERT_EQ(got.frames.size(), 5u);
        EXPECT_EQ(got.frames[0].type, r7wire::kFrameRegister);
        EXPECT_EQ(got.payloads[0], "登录名");
        EXPECT_EQ(got.frames[1].type, r7wire::kFrameHeartbeat);
        EXPECT_EQ(got.frames[1].length, 0u);
        EXPECT_EQ(got.frames[2].flags, r7wire::kFrameFlagToCallback);
        EXPECT_EQ(got.frames[2].handle, 7u);
        EXPECT_EQ(got.payloads[2], "abc");
        EXPECT_EQ(got.frames[3].handle, 0xfffffffeu);
        EXPECT_EQ(got.payloads[3], big);
        EXPECT_EQ(got.frames[4].type, r7wire::kFrameHeartbeatAck);
        // No byte may be left over after the last frame.
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

TEST(FrameReader, HeaderIsLittleEndianWithMagicAndVersion) {
    const std::string f = Frame(r7wire::kFrameData, 1, 0x01020304u, "z");
    ASSERT_EQ(f.size(), r7wire::kHeaderSize + 1);
    // Four magic bytes, version 1, type 5, then flags 01 00, handle 04 03 02 01 and length 01 00
    // 00 00, lowest byte first. That makes 16 header bytes, with the payload at offset 16.
    const unsigned char expected[] = {'R', '7', 'W', 'F', 1, 5, 1, 0, 4, 3, 2, 1, 1, 0, 0, 0, 'z'};
    EXPECT_EQ(std::memcmp(f.data(), expected, sizeof expected), 0);
}

TEST(FrameReader, RegisterAckCarriesItsResult) {
    std::string out;
    r7wire::AppendRegisterAck(out, -17);
    CFrameReader reader;
    const Collected got = Feed(reader, out, out.size());
    ASSERT_EQ(got.frames.size(), 1u);
    std::int32_t result = 0;
    ASSERT_TRUE(r7wire::ReadRegisterAck(got.frames[0], result));
    // A negative value shows that the sign survives the trip through the wire.
    EXPECT_EQ(result, -17);
    tagWireFrame other = got.frames[0];
    // The payload is unchanged and only the type differs, so the refusal must come from the type.
    other.type = r7wire::kFrameData;
    EXPECT_FALSE(r7wire::ReadRegisterAck(other, result));
}

// A header patched at one byte offset with one value.
std::string Patched(std::string frame, std::size_t offset, unsigned char value) {
    frame[offset] = static_cast<char>(value);
    return frame;
}

std::string WithLength(r7wire::EFrameType type, std::uint32_t length) {
    std::string frame = Frame(type, 0, 0, "");
    // Overwrites the length field at offsets 12 to 15, lowest byte first: 259 becomes 3, 1, 0, 0.
    // No payload follows, so the header claims bytes that never arrive.
    for (int i = 0; i < 4; ++i) frame[12 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return frame;
}

TEST(FrameReader, RefusesMalformedHeadersWithTheirReason) {
    // A valid frame to patch. Type 5 is the last known one, so 6 lies just past it. Flag 1 is
    // allowed on data but not on a heartbeat, while 2 is unknown even on data.
    const std::string data = Frame(r7wire::kFrameData, 0, 1, "payload");
    struct Case {
        const char* name;
        std::string bytes;
        r7wire::EWireError error;
    } cases[] = {
        {"magic", Patched(data, 0, 'X'), r7wire::kWireBadMagic},
        {"version", Patched(data, 4, 2), r7wire::kWireBadVersion},
        {"type zero", Patched(data, 5, 0), r7wire::kWireUnknownType},
        {"type past the last", Patched(data, 5, 6), r7wire::kWireUnknownType},
        {"unknown data flag", Patched(data, 6, 2), r7wire::kWireBadFlags},
        {"flag on a heartbeat", Patched(Frame(r7wire::kFrameHeartbeat, 0, 0, ""), 6, 1), r7wire::kWireBadFlags},
        {"heartbeat with payload", WithLength(r7wire::kFrameHeartbeat, 1), r7wire::kWireBadLength},
        {"ack of 3 bytes", WithLength(r7wire::kFrameRegisterAck, 3), r7wire::kWireBadLength},
        {"login too long", WithLength(r7wire::kFrameRegister, r7wire::kMaxLoginLength + 1), r7wire::kWireBadLength},
        {"data above the limit", WithLength(r7wire::kFrameData, r7wire::kMaxDataPayload + 1), r7wire::kWireOversized},
        {"data length 4 GiB", WithLength(r7wire::kFrameData, 0xffffffffu), r7wire::kWireOversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameReader reader(64);
        const Collected got = Feed(reader, c.bytes, c.bytes.size());
        EXPECT_EQ(got.last, CFrameReader::kError);
        EXPECT_EQ(reader.Error(), c.error);
        EXPECT_TRUE(got.frames.empty());
        // Refused from the header alone: nothing was allocated for the payload.
        EXPECT_LE(reader.Capacity(), 64u);
        // Each error must have a text of its own kind, not the one used for success.
        EXPECT_STRNE(r7wire::WireErrorText(c.error), r7wire::WireErrorText(r7wire::kWireOk));
        // The reader stays failed.
        tagWireFrame frame;
        // Asking again without new input must repeat the error, not resume at some later byte.
        EXPECT_EQ(reader.Next(frame), CFrameReader::kError);
    }
}

TEST(FrameReader, GoodFramesBeforeABadOneAreStillHandedOut) {
    // The garbage is 16 bytes, exactly one header, so the reader has enough to judge it and does
    // not merely wait for more.
    const std::string bytes = Frame(r7wire::kFrameData, 0, 3, "first") + std::string("garbage-garbage-");
    CFrameReader reader(64);
    const Collected got = Feed(reader, bytes, bytes.size());
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.payloads[0], "first");
    EXPECT_EQ(got.last, CFrameReader::kError);
    EXPECT_EQ(reader.Error(), r7wire::kWireBadMagic);
}

TEST(FrameReader, LimitIsTheReadersOwnAndExactlyInclusive) {
    // The second argument lowers the payload limit for this reader to 10 bytes: a payload of 10
    // passes and 11 is refused. Both go through the same reader, so the good frame must leave it
    // usable.
    CFrameReader reader(64, 10);
    const Collected ok = Feed(reader, Frame(r7wire::kFrameData, 0, 1, std::string(10, 'a')), 5);
    EXPECT_EQ(ok.frames.size(), 1u);
    const Collected bad = Feed(reader, Frame(r7wire::kFrameData, 0, 2, std::string(11, 'a')), 5);
    EXPECT_EQ(bad.last, CFrameReader::kError);
    EXPECT_EQ(reader.Error(), r7wire::kWireOversized);
}

TEST(FrameReader, BufferGrownForALargeFrameShrinksOnceEmpty) {
    CFrameReader reader(4096);
    // Two MiB against a starting capacity of 4096 forces growth; the frame is fully drained before
    // Feed returns.
    const Collected got = Feed(reader, Frame(r7wire::kFrameData, 0, 1, std::string(2 * 1024 * 1024, 'q')), 65536);
    ASSERT_EQ(got.frames.size(), 1u);
    std::size_t available = 0;
    // Called for its effect on the empty reader: the capacity is measured after this request, by
    // which time it must be back to the starting size.
    reader.WriteSpace(available);
    EXPECT_EQ(reader.Capacity(), 4096u);
}

}  // namespace
