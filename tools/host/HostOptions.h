// The example host's command line.
//
//   orvo-host [--plugin PATH] [--channel FILE] [--servers LIST]
//             [--control HOST:PORT] [--load-model N] [--drop]
//
// --plugin and --channel default to libOrvoAccess.so and channel.ini beside
// the executable. --servers and --load-model override the channel file.
// --control names the simulator's control port, which the online-check and
// drop steps need. --load-model is 0 or 1, as in the channel file.
#ifndef ORVO_HOST_HOST_OPTIONS_H
#define ORVO_HOST_HOST_OPTIONS_H

#include <string>
#include <vector>

namespace orvo_host {

struct tagHostOptions {
    std::string szPluginPath;
    std::string szChannelPath;
    std::string szServers;  // empty: the channel file's
    std::string szControl;  // empty: no simulator control
    bool bLoadModelGiven = false;
    int iLoadModel = 0;
    bool bDrop = false;
    bool bHelp = false;
};

const char* HostUsage();

// szExeDir supplies the defaults. False with a message on a bad argument.
bool ParseHostOptions(const std::vector<std::string>& args, const std::string& szExeDir, tagHostOptions* pOptions,
                      std::string* pError);

// The directory of the running executable, without the trailing slash.
std::string ExecutableDirectory();

}  // namespace orvo_host

#endif  // ORVO_HOST_HOST_OPTIONS_H
