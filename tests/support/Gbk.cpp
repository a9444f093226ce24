#include "support/Gbk.h"

#include <stdexcept>

#include "platform/win32/IconvConverter.h"

namespace orvo_test {
namespace {

using orvo_win32::CIconvConverter;

// Both open while the process has one thread.
[[maybe_unused]] const bool s_opened = (orvo_win32::GbkToUtf8Converter(), orvo_win32::Utf8ToGbkConverter(), true);

std::string Convert(CIconvConverter& conv, const std::string& in) {
    std::string out;
    if (!conv.Convert(in, true, &out)) {
        throw std::runtime_error("iconv_open failed");
    }
    return out;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) { return Convert(orvo_win32::GbkToUtf8Converter(), gbk); }

std::string Utf8ToGbk(const std::string& utf8) { return Convert(orvo_win32::Utf8ToGbkConverter(), utf8); }

}  // namespace orvo_test
