// One attempt to reach one server: TCP connect, then the registration with
// the login name, both bounded by a deadline and abandoned as soon as the
// caller's abort test says so.
#ifndef R7SDK_R7_DIALER_H
#define R7SDK_R7_DIALER_H

#include <chrono>
#include <functional>
#include <string>

#include "R7ConnectionSettings.h"
#include "r7sdk/wire/FrameReader.h"

namespace r7sdk {

using Clock = std::chrono::steady_clock;

// 0 with fd set to the registered, non-blocking socket; frames that arrived
// behind the registration answer stay in reader. Otherwise an error code and
// fd -1.
int DialServer(const tagServerAddress& server, const std::string& strLoginName, Clock::time_point deadline,
               const std::function<bool()>& aborted, r7wire::CFrameReader& reader, int& fd);

}  // namespace r7sdk

#endif  // R7SDK_R7_DIALER_H
