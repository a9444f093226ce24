#include "tools/host/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace orvo_host {
namespace {

// Converts the whole text; on a sequence that does not convert, either
// substitutes '?' and skips one byte, or gives up.
bool Convert(const char* szTo, const char* szFrom, const std::string& in, bool bSubstitute, std::string* pOut) {
    iconv_t cd = iconv_open(szTo, szFrom);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string out;
    std::vector<char> buf(in.size() * 4 + 16);
    char* pIn = const_cast<char*>(in.data());
    size_t iInLeft = in.size();
    bool bOk = true;
    while (iInLeft > 0) {
        char* pOutBuf = buf.data();
        size_t iOutLeft = buf.size();
        size_t r = iconv(cd, &pIn, &iInLeft, &pOutBuf, &iOutLeft);
        out.append(buf.data(), buf.size() - iOutLeft);
        if (r != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            continue;
        }
        if (!bSubstitute) {
            bOk = false;
            break;
        }
        // EILSEQ or EINVAL (a cut sequence at the end): show it and go on.
        out.push_back('?');
        ++pIn;
        --iInLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (bOk) {
        *pOut = std::move(out);
    }
    return bOk;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
    std::string out;
    if (!Convert("UTF-8", "GBK", gbk, true, &out)) {
        return gbk;
    }
    return out;
}

bool Utf8ToGbk(const std::string& utf8, std::string* pGbk) { return Convert("GBK", "UTF-8", utf8, false, pGbk); }

}  // namespace orvo_host
