/*
 * These functions turn the plug-in's callbacks into console lines or pass the bytes to the
 * installed sink. The three callbacks return 0 whatever happens and let no exception out. The sink
 * pointer is atomic because it is set on one thread and read on others.
 */
#include "tools/host/HostCallbacks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "tools/host/Console.h"
#include "tools/host/TextCodec.h"

namespace orvo_host {
namespace {

std::atomic<IDeliverySink*> g_pDeliverySink{nullptr};

// What crosses back into the plug-in must not throw; a failure to show a
// line is not worth stopping the host for.
int OnLog(int iLevel, const char* szFormat, ...) {
    try {
        if (szFormat == nullptr) return 0;
        std::vector<char> buf(512);
        for (;;) {
            va_list args;
            // The argument list is started afresh on each pass, because vsnprintf uses it up.
            va_start(args, szFormat);
            int n = std::vsnprintf(buf.data(), buf.size(), szFormat, args);
            va_end(args);
            if (n < 0) return 0;
            // vsnprintf returns the full length without the terminator. A text of 700 bytes does
            // not fit in 512, so the buffer grows to 701 and the second pass succeeds; the resize
            // to 700 then drops the terminator.
            if (static_cast<size_t>(n) < buf.size()) {
                buf.resize(static_cast<size_t>(n));
                break;
            }
            buf.resize(static_cast<size_t>(n) + 1);
        }
        std::string gbk(buf.begin(), buf.end());
        CConsole::Instance().Line("[log " + LogLevelName(iLevel) + "]", GbkToUtf8(gbk));
    } catch (...) {
    }
    return 0;
}

int OnTrace(const char* szText, int iLen) {
    try {
        if (szText == nullptr || iLen <= 0) return 0;
        CConsole::Instance().Line("[trace]", std::string(szText, static_cast<size_t>(iLen)));
    } catch (...) {
    }
    return 0;
}

int OnDeliver(const void* lpData, int iLen) {
    try {
        IDeliverySink* pSink = g_pDeliverySink.load(std::memory_order_acquire);
        if (pSink == nullptr) {
            CConsole::Instance().Line(
                "[host]", "a message of " + std::to_string(iLen) + " bytes arrived while no one listens; dropped");
            return 0;
        }
        pSink->OnDelivered(lpData, iLen);
    } catch (...) {
    }
    return 0;
}

const tagHostCallbacks g_callbacks = {&OnLog, &OnTrace, &OnDeliver};

}  // namespace

const tagHostCallbacks* HostCallbackTable() { return &g_callbacks; }

// Storing null does not wait for a delivery that has already loaded the old pointer, so the owner
// must keep the old sink alive until no delivery can be running.
void SetDeliverySink(IDeliverySink* pSink) { g_pDeliverySink.store(pSink, std::memory_order_release); }

std::string LogLevelName(int iLevel) {
    switch (iLevel) {
        case LOG_LEVEL_DETAIL:
            return "detail";
        case LOG_LEVEL_PROGRESS:
            return "progress";
        case LOG_LEVEL_ERROR:
            return "error";
        default:
            return "level " + std::to_string(iLevel);
    }
}

}  // namespace orvo_host
