// The two ways the host talks to the network itself, apart from the plug-in:
// a probe that tells whether anything listens at the channel's servers
// (so "no back office" is reported as that, not as a failed Init), and the
// simulator's line-based control port (one command line, one reply line).
#ifndef ORVO_HOST_SIMULATOR_CONTROL_CLIENT_H
#define ORVO_HOST_SIMULATOR_CONTROL_CLIENT_H

#include <string>
#include <vector>

namespace orvo_host {

struct tagEndpoint {
    std::string szHost;
    int iPort = 0;
};

// "host:port" items separated by ',' or ';' (spaces allowed around them),
// each read as the SDK reads it ("[::1]:9100" included); an item the SDK
// would skip is refused.
bool ParseEndpoints(const std::string& text, std::vector<tagEndpoint>* pEndpoints, std::string* pError);

// True when a TCP connection to the endpoint opens within the timeout.
bool ProbeEndpoint(const tagEndpoint& endpoint, int iTimeoutMs, std::string* pError);

// Sends one command line and reads one reply line (without its line feed).
bool SendControlCommand(const tagEndpoint& endpoint, const std::string& command, int iTimeoutMs, std::string* pReply,
                        std::string* pError);

}  // namespace orvo_host

#endif  // ORVO_HOST_SIMULATOR_CONTROL_CLIENT_H
