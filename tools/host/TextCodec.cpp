#include "tools/host/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace orvo_host {
namespace {

// The two converters are opened once and kept for the life of the process,
// each used under its own lock. Opening and closing one per line would load
// and unload the code-page module over and over, from whichever thread logs;
// a held converter also keeps the module loaded for the plug-in's own
// conversions.
class CConverter {
public:
    CConverter(const char* szTo, const char* szFrom) : m_cd(iconv_open(szTo, szFrom)) {}
    CConverter(const CConverter&) = delete;
    CConverter& operator=(const CConverter&) = delete;

    // Converts the whole text; on a sequence that does not convert, either
    // substitutes '?' and skips one byte, or gives up.
    bool Convert(const std::string& in, bool bSubstitute, std::string* pOut) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        std::vector<char> buf(in.size() * 4 + 16);
        char* pIn = const_cast<char*>(in.data());
        size_t iInLeft = in.size();
        bool bOk = true;
        while (iInLeft > 0) {
            char* pOutBuf = buf.data();
            size_t iOutLeft = buf.size();
            size_t r = iconv(m_cd, &pIn, &iInLeft, &pOutBuf, &iOutLeft);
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
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        if (bOk) {
            *pOut = std::move(out);
        }
        return bOk;
    }

private:
    iconv_t m_cd;
    std::mutex m_mutex;
};

struct tagConverters {
    CConverter toUtf8{"UTF-8", "GBK"};
    CConverter toGbk{"GBK", "UTF-8"};
};

// Deliberately never destroyed: a plug-in thread may still log while the
// process exits.
tagConverters& Converters() {
    static tagConverters* pConverters = new tagConverters();
    return *pConverters;
}

}  // namespace

void PrepareTextCodec() { Converters(); }

std::string GbkToUtf8(const std::string& gbk) {
    std::string out;
    if (!Converters().toUtf8.Convert(gbk, true, &out)) {
        return gbk;
    }
    return out;
}

bool Utf8ToGbk(const std::string& utf8, std::string* pGbk) { return Converters().toGbk.Convert(utf8, false, pGbk); }

}  // namespace orvo_host
