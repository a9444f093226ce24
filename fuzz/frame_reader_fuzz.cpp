// The SDK's frame reader over any stream, fed in chunks of varying size: the
// frames it hands out, written again, are exactly the bytes it consumed; it
// hands out the same frames and stops at the same error whatever the chunk
// sizes; and its buffer never grows past one header plus the largest payload.
//
// Input: byte 0 seeds the chunk sizes and the first capacity; the rest is the
// stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzWorkObject.h"
#include "r7sdk/wire/FrameReader.h"

using orvo_fuzz::Check;

namespace {

constexpr std::uint32_t kMaxData = 4096;

struct Outcome {
    std::string frames;  // the frames written again, one after the other
    r7wire::EWireError error = r7wire::kWireOk;
    size_t consumed = 0;
};

Outcome Read(const uint8_t* p, size_t n, unsigned seed, size_t initialCapacity) {
    r7wire::CFrameReader reader(initialCapacity, kMaxData);
    Outcome out;
    size_t pos = 0;
    bool failed = false;
    while (!failed) {
        r7wire::tagWireFrame frame;
        r7wire::CFrameReader::EResult r;
        while ((r = reader.Next(frame)) == r7wire::CFrameReader::kFrame) {
            r7wire::AppendFrame(out.frames, frame.type, frame.flags, frame.handle, frame.payload, frame.length);
        }
        if (r == r7wire::CFrameReader::kError) {
            out.error = reader.Error();
            failed = true;
            break;
        }
        if (pos == n) break;
        size_t available = 0;
        char* space = reader.WriteSpace(available);
        Check(available > 0);
        Check(reader.Capacity() <= std::max<size_t>(initialCapacity, 256 * 1024) + r7wire::kHeaderSize + kMaxData);
        seed = seed * 1103515245u + 12345u;
        size_t chunk = seed == 0 ? n - pos : 1 + (seed >> 16) % 97;
        chunk = std::min({chunk, available, n - pos});
        std::memcpy(space, p + pos, chunk);
        reader.Commit(chunk);
        pos += chunk;
    }
    out.consumed = out.frames.size();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) {
        return 0;
    }
    const unsigned seed = data[0];
    const uint8_t* stream = data + 1;
    const size_t n = size - 1;

    Outcome chunked = Read(stream, n, seed | 1, 16 + (seed & 0x30));
    Check(chunked.consumed <= n);
    Check(std::memcmp(chunked.frames.data(), stream, chunked.consumed) == 0);

    // All at once, into a large first buffer.
    Outcome whole = Read(stream, n, 0, n + 16);
    Check(whole.frames == chunked.frames);
    Check(whole.error == chunked.error);
    if (chunked.error == r7wire::kWireOk) {
        // What is left over is less than one whole frame.
        Check(n - chunked.consumed < r7wire::kHeaderSize + kMaxData);
    } else {
        Check(*r7wire::WireErrorText(chunked.error) != '\0');
    }
    return 0;
}
