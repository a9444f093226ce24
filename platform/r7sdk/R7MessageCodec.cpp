#include "R7MessageCodec.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "R7Result.h"

namespace r7sdk {
namespace {

constexpr char kMagic[4] = {'R', '7', 'M', 'G'};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kFlagHasBody = 1;
constexpr std::size_t kFixedHead = 4 + 2 + 2 + 4 + 3 * 4;

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void PutI32(std::string& out, int v) { PutU32(out, static_cast<std::uint32_t>(v)); }

void PutBytes(std::string& out, const std::string& s) {
    PutU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// Reads forward over bytes it never leaves; the first failed read sticks.
class CReader {
public:
    CReader(const unsigned char* p, std::size_t n) : m_p(p), m_nLeft(n) {}

    bool Ok() const { return m_bOk; }
    std::size_t Left() const { return m_nLeft; }

    const unsigned char* Take(std::size_t n) {
        if (!m_bOk || n > m_nLeft) {
            m_bOk = false;
            return nullptr;
        }
        const unsigned char* p = m_p;
        m_p += n;
        m_nLeft -= n;
        return p;
    }

    std::uint32_t U32() {
        const unsigned char* p = Take(4);
        if (p == nullptr) {
            return 0;
        }
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

    std::uint16_t U16() {
        const unsigned char* p = Take(2);
        return p == nullptr ? 0 : static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }

    int I32() { return static_cast<int>(U32()); }

    // A length-prefixed run of bytes; the length is checked before any copy.
    bool Bytes(std::string& out, bool bText) {
        std::uint32_t n = U32();
        const unsigned char* p = Take(n);
        if (p == nullptr || (bText && std::memchr(p, 0, n) != nullptr)) {
            m_bOk = false;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(p), n);
        return true;
    }

private:
    const unsigned char* m_p;
    std::size_t m_nLeft;
    bool m_bOk = true;
};

}  // namespace

bool PackMessage(const tagR7MessageFields& fields, std::string& out) {
    const std::string* texts[] = {&fields.sFunction, &fields.sService, &fields.sPartition, &fields.sTraceId,
                                  &fields.sErrorInfo};
    // Sized first, so an oversized message is refused before any copy.
    std::uint64_t nTotal = kFixedHead + 4 + 8 * static_cast<std::uint64_t>(fields.headerInts.size());
    for (const std::string* s : texts) {
        nTotal += 4 + static_cast<std::uint64_t>(s->size());
    }
    if (fields.bHasBody) {
        nTotal += 4 + static_cast<std::uint64_t>(fields.sBody.size());
    }
    if (nTotal > static_cast<std::uint64_t>(INT_MAX)) {
        return false;
    }
    out.clear();
    out.reserve(static_cast<std::size_t>(nTotal));
    out.append(kMagic, sizeof(kMagic));
    PutU16(out, kVersion);
    PutU16(out, fields.bHasBody ? kFlagHasBody : 0);
    PutU32(out, static_cast<std::uint32_t>(nTotal));
    PutI32(out, fields.iMessageType);
    PutI32(out, fields.iReturnCode);
    PutI32(out, fields.iErrorNo);
    for (const std::string* s : texts) {
        PutBytes(out, *s);
    }
    PutU32(out, static_cast<std::uint32_t>(fields.headerInts.size()));
    for (const auto& tagValue : fields.headerInts) {
        PutI32(out, tagValue.first);
        PutI32(out, tagValue.second);
    }
    if (fields.bHasBody) {
        PutBytes(out, fields.sBody);
    }
    return true;
}

int UnpackMessage(const unsigned char* pData, std::size_t nLen, tagR7MessageFields& fields) {
    if (pData == nullptr) {
        return kR7BadFormat;
    }
    CReader in(pData, nLen);
    const unsigned char* pMagic = in.Take(sizeof(kMagic));
    if (pMagic == nullptr || std::memcmp(pMagic, kMagic, sizeof(kMagic)) != 0) {
        return kR7BadFormat;
    }
    std::uint16_t uVersion = in.U16();
    std::uint16_t uFlags = in.U16();
    std::uint32_t uTotal = in.U32();
    if (!in.Ok() || uVersion != kVersion || (uFlags & ~kFlagHasBody) != 0 || uTotal != nLen) {
        return kR7BadFormat;
    }
    tagR7MessageFields f;
    f.iMessageType = in.I32();
    f.iReturnCode = in.I32();
    f.iErrorNo = in.I32();
    for (std::string* s : {&f.sFunction, &f.sService, &f.sPartition, &f.sTraceId, &f.sErrorInfo}) {
        in.Bytes(*s, true);
    }
    std::uint32_t uCount = in.U32();
    if (!in.Ok() || uCount > in.Left() / 8) {
        return kR7BadFormat;
    }
    bool bFirst = true;
    int iLastTag = 0;
    for (std::uint32_t i = 0; i < uCount; ++i) {
        int iTag = in.I32();
        int iValue = in.I32();
        if (!bFirst && iTag <= iLastTag) {
            return kR7BadFormat;
        }
        f.headerInts.emplace_hint(f.headerInts.end(), iTag, iValue);
        bFirst = false;
        iLastTag = iTag;
    }
    f.bHasBody = (uFlags & kFlagHasBody) != 0;
    if (f.bHasBody) {
        in.Bytes(f.sBody, false);
    }
    if (!in.Ok() || in.Left() != 0) {
        return kR7BadFormat;
    }
    fields = std::move(f);
    return kR7Ok;
}

}  // namespace r7sdk
