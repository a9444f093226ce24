#include "r7sdk/wire/FrameReader.h"

#include <algorithm>
#include <cstring>

namespace r7wire {

namespace {
// A buffer grown for one large frame goes back to its first size once empty.
constexpr std::size_t kKeepCapacity = 256 * 1024;
}  // namespace

CFrameReader::CFrameReader(std::size_t initialCapacity, std::uint32_t maxDataPayload)
    : m_initialCapacity(std::max(initialCapacity, kHeaderSize)),
      m_buffer(m_initialCapacity),
      m_maxData(maxDataPayload) {}

void CFrameReader::Compact() {
    if (m_begin == m_end) {
        m_begin = m_end = 0;
        if (m_buffer.size() > std::max(m_initialCapacity, kKeepCapacity)) {
            std::vector<char>(m_initialCapacity).swap(m_buffer);
        }
        return;
    }
    if (m_begin == 0) return;
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
}

char* CFrameReader::WriteSpace(std::size_t& available) {
    Compact();
    if (m_error == kWireOk && m_end >= kHeaderSize) {
        tagWireFrame frame;
        if (ParseHeader(reinterpret_cast<const unsigned char*>(m_buffer.data()), m_maxData, frame) == kWireOk) {
            const std::size_t need = kHeaderSize + std::size_t{frame.length};
            if (m_buffer.size() < need) m_buffer.resize(need);
        }
    }
    available = m_buffer.size() - m_end;
    return m_buffer.data() + m_end;
}

void CFrameReader::Commit(std::size_t count) { m_end = std::min(m_buffer.size(), m_end + count); }

CFrameReader::EResult CFrameReader::Next(tagWireFrame& frame) {
    if (m_error != kWireOk) return kError;
    if (m_end - m_begin < kHeaderSize) return kNeedMore;
    const unsigned char* head = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_begin);
    const EWireError error = ParseHeader(head, m_maxData, frame);
    if (error != kWireOk) {
        m_error = error;
        return kError;
    }
    if (m_end - m_begin - kHeaderSize < frame.length) return kNeedMore;
    frame.payload = m_buffer.data() + m_begin + kHeaderSize;
    m_begin += kHeaderSize + frame.length;
    return kFrame;
}

}  // namespace r7wire
