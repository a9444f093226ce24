#include "support/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace orvo_test {
namespace {

// One descriptor per direction, open for the whole process: opening and
// closing one per line has glibc load and unload its GBK module over and
// over, on whichever thread logs, which ThreadSanitizer reports as races
// inside the loader. The mutex keeps one conversion at a time on each.
struct Converter {
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    std::mutex mutex;
    iconv_t cd;
};

Converter& ToUtf8() {
    static Converter c("UTF-8", "GBK");
    return c;
}

Converter& ToGbk() {
    static Converter c("GBK", "UTF-8");
    return c;
}

// Both open while the process has one thread.
[[maybe_unused]] const bool s_opened = (ToUtf8(), ToGbk(), true);

std::string Convert(Converter& conv, const std::string& in) {
    std::lock_guard<std::mutex> lock(conv.mutex);
    iconv_t cd = conv.cd;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv_open failed");
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[256];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof(buf) - dstLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Invalid or cut-short input: mark it and go on after the byte.
            out.push_back('?');
            ++src;
            --srcLeft;
        }
    }
    return out;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
    return Convert(ToUtf8(), gbk);
}

std::string Utf8ToGbk(const std::string& utf8) {
    return Convert(ToGbk(), utf8);
}

}  // namespace orvo_test
