// An incremental reader of the frames of one stream.
//
// Bytes go in as they arrive (WriteSpace, then Commit with the count read);
// Next hands out whole frames one at a time, and is called until it answers
// kNeedMore before more space is asked for. The buffer grows only to hold the
// frame being read, and only once that frame's header has passed the checks,
// so a peer can never make it allocate more than one header plus the largest
// payload allowed. After an error the reader stays failed: the stream is out
// of step and the caller closes it.
#ifndef R7SDK_WIRE_FRAME_READER_H
#define R7SDK_WIRE_FRAME_READER_H

#include <cstddef>
#include <vector>

#include "r7sdk/wire/WireFrame.h"

namespace r7wire {

class CFrameReader {
public:
    enum EResult { kFrame, kNeedMore, kError };

    explicit CFrameReader(std::size_t initialCapacity = 4096, std::uint32_t maxDataPayload = kMaxDataPayload);

    // Room for the rest of the frame being read at least; valid until the
    // next call on the reader.
    char* WriteSpace(std::size_t& available);
    void Commit(std::size_t count);

    // The next whole frame; its payload stays valid until the next call of
    // WriteSpace, Append or Next.
    EResult Next(tagWireFrame& frame);

    EWireError Error() const { return m_error; }
    std::size_t Buffered() const { return m_end - m_begin; }
    std::size_t Capacity() const { return m_buffer.size(); }

private:
    void Compact();

    std::size_t m_initialCapacity;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;  // first byte not yet handed out
    std::size_t m_end = 0;    // one past the last byte read
    std::uint32_t m_maxData;
    EWireError m_error = kWireOk;
};

}  // namespace r7wire

#endif  // R7SDK_WIRE_FRAME_READER_H
