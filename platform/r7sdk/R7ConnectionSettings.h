// The settings a connection reads from its configuration at every Connect:
// section "r7sdk" (servers, login name, heartbeat, buffer sizes, send-queue
// bound, first server, how long unclaimed answers are kept) and section
// "safe" (only "none" is built).
#ifndef R7SDK_R7_CONNECTION_SETTINGS_H
#define R7SDK_R7_CONNECTION_SETTINGS_H

#include <cstddef>
#include <string>
#include <vector>

#include "r7sdk.h"

namespace r7sdk {

struct tagServerAddress {
    std::string strHost;
    int iPort = 0;
};

struct tagConnectionSettings {
    std::vector<tagServerAddress> servers;
    std::string strLoginName;
    int iHeartbeatSeconds = 5;  // 0: no heartbeats
    std::size_t nRecvBufSize = 4096;
    std::size_t nSendBufSize = 4096;
    std::size_t nSendQueueSize = 20000;
    std::size_t nFirstServer = 0;  // index into servers
    int iUnclaimedSeconds = 60;    // an unclaimed answer's, an unanswered handle's life
};

// "host:port" items separated by ';' or ','; spaces around an item are
// dropped, an item that is not host:port with a port of 1..65535 is skipped.
std::vector<tagServerAddress> ParseServerList(const char* szServers);

// 0, or the code of the first setting that cannot be used.
int ReadConnectionSettings(IR7Config* pConfig, tagConnectionSettings& settings);

}  // namespace r7sdk

#endif  // R7SDK_R7_CONNECTION_SETTINGS_H
