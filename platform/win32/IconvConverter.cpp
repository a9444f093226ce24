#include "IconvConverter.h"

#include <cerrno>
#include <vector>

namespace orvo_win32 {

CIconvConverter::CIconvConverter(const char* szTo, const char* szFrom) : m_cd(iconv_open(szTo, szFrom)) {}

CIconvConverter::~CIconvConverter() {
    if (Ok_locked()) {
        iconv_close(m_cd);
    }
}

void CIconvConverter::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Ok_locked()) {
        iconv_close(m_cd);
        m_cd = reinterpret_cast<iconv_t>(-1);
    }
}

void CIconvConverter::Reset_locked() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

bool CIconvConverter::Run_locked(char*& pIn, std::size_t& nInLeft, char*& pOut, std::size_t& nOutLeft) {
    return iconv(m_cd, &pIn, &nInLeft, &pOut, &nOutLeft) != static_cast<std::size_t>(-1);
}

bool CIconvConverter::Convert(const std::string& in, bool bSubstitute, std::string* pOut) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Ok_locked()) {
        return false;
    }
    Reset_locked();
    std::string out;
    std::vector<char> buf(in.size() * 4 + 16);
    char* pIn = const_cast<char*>(in.data());
    std::size_t nInLeft = in.size();
    while (nInLeft > 0) {
        char* pBuf = buf.data();
        std::size_t nBufLeft = buf.size();
        const bool bDone = Run_locked(pIn, nInLeft, pBuf, nBufLeft);
        out.append(buf.data(), buf.size() - nBufLeft);
        if (bDone || errno == E2BIG) {
            continue;
        }
        if (!bSubstitute) {
            return false;
        }
        out.push_back('?');
        ++pIn;
        --nInLeft;
        Reset_locked();
    }
    *pOut = std::move(out);
    return true;
}

CIconvConverter& GbkToUtf8Converter() {
    static CModuleConverter s_conv("UTF-8", "GBK");
    return s_conv.Converter();
}

CIconvConverter& Utf8ToGbkConverter() {
    static CModuleConverter s_conv("GBK", "UTF-8");
    return s_conv.Converter();
}

}  // namespace orvo_win32
