/*
 * The command line is read from left to right into a local set of options that starts with paths
 * beside the executable, and it reaches the caller only if the whole line is good. A repeated
 * option keeps its last value. Help is just a flag here, so a bad argument after it still fails.
 */
#include "tools/host/HostOptions.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace orvo_host {

const char* HostUsage() {
    return "usage: orvo-host [--plugin PATH] [--channel FILE] [--servers LIST]\n"
           "                 [--control HOST:PORT] [--load-model N] [--drop]\n"
           "  --plugin PATH        the access plug-in to load (default: libOrvoAccess.so beside orvo-host)\n"
           "  --channel FILE       the channel file (default: channel.ini beside orvo-host)\n"
           "  --servers LIST       the back-office servers, instead of the channel file's\n"
           "  --control HOST:PORT  the simulator's control port (online check, dropping the push connection)\n"
           "  --load-model N       0: offer parameters from the back office, 1: from StartOfferBat/TransParam.xml\n"
           "  --drop               have the simulator drop the push connection and wait for the reconnect\n"
           "The online-check step needs --control (without it that step fails), and so does --drop.\n"
           "The operator password may come from the environment variable ORVO_OP_PASSWORD instead of the file.\n";
}

bool ParseHostOptions(const std::vector<std::string>& args, const std::string& szExeDir, tagHostOptions* pOptions,
                      std::string* pError) {
    tagHostOptions o;
    o.szPluginPath = szExeDir + "/libOrvoAccess.so";
    o.szChannelPath = szExeDir + "/channel.ini";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop's own step then
        // passes it. For "--load-model 1" at i = 0 the value is args[1] and the next option is
        // read at 2. A missing or empty value is an error.
        auto value = [&](std::string* pTarget) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *pError = "option " + a + " needs a value";
                return false;
            }
            *pTarget = args[++i];
            return true;
        };
        if (a == "--plugin") {
            if (!value(&o.szPluginPath)) return false;
        } else if (a == "--channel") {
            if (!value(&o.szChannelPath)) return false;
        } else if (a == "--servers") {
            if (!value(&o.szServers)) return false;
        } else if (a == "--control") {
            if (!value(&o.szControl)) return false;
        } else if (a == "--load-model") {
            std::string text;
            if (!value(&text)) return false;
            // strtol sets errno on overflow but does not clear it on success, so an old value
            // would look like a failure.
            errno = 0;
            char* pEnd = nullptr;
            long v = std::strtol(text.c_str(), &pEnd, 10);
            // The end pointer must have reached the terminator, so "1x" is refused. Empty text was
            // refused by value above, and the range test before the cast keeps the number within
            // int.
            if (errno != 0 || *pEnd != '\0' || (v != 0 && v != 1)) {
                *pError = "--load-model takes 0 or 1, not '" + text + "'";
                return false;
            }
            o.bLoadModelGiven = true;
            o.iLoadModel = static_cast<int>(v);
        } else if (a == "--drop") {
            o.bDrop = true;
        } else if (a == "-h" || a == "--help") {
            o.bHelp = true;
        } else {
            *pError = "unknown argument '" + a + "'";
            return false;
        }
    }
    *pOptions = std::move(o);
    return true;
}

std::string ExecutableDirectory() {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return ".";
    // readlink writes no terminator, so the length must come from n. "/opt/orvo/orvo-host" has its
    // last slash at 9 and gives "/opt/orvo"; a program directly under the root gives "/". If the
    // link cannot be read, the current directory is used.
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace orvo_host
