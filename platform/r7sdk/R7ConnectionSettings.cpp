/*
 * Turns the configuration into bounded connection settings. ReadConnectionSettings stops with a
 * result code at a null configuration, an unsupported safe level, a list with no usable server or
 * an overlong login name, while numbers out of range are adjusted instead of refused. The server
 * text is cut into items by ParseServerList, and ParseItem decides which of them survive. Settings
 * are filled in along the way, so an error can leave them partly written.
 */
#include "R7ConnectionSettings.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "R7ErrorCodes.h"
#include "r7sdk/wire/WireFrame.h"

namespace r7sdk {

namespace {

constexpr int kDefaultSendQueueSize = 20000;
constexpr int kMaxSendQueueSize = 1000000;
constexpr int kMaxHeartbeatSeconds = 3600;

std::string Trim(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// Splits at the last colon, so "[::1]:9000" gives host "::1" and port 9000. The address is written
// only on success.
bool ParseItem(const std::string& item, tagServerAddress& address) {
    const std::size_t colon = item.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= item.size()) return false;
    std::string host = item.substr(0, colon);
    const std::string port = item.substr(colon + 1);
    // Five digits at most keep std::stoi from overflowing, and the colon check above ensures there
    // is at least one.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int value = std::stoi(port);
    if (value < 1 || value > 65535) return false;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    address.strHost = host;
    address.iPort = value;
    return true;
}

// The sign is tested before the cast, since -1 as a size_t would be huge and come out as high
// instead of low.
std::size_t Clamp(int value, std::size_t low, std::size_t high) {
    if (value < 0) return low;
    return std::min(std::max(static_cast<std::size_t>(value), low), high);
}

}  // namespace

std::vector<tagServerAddress> ParseServerList(const char* szServers) {
    std::vector<tagServerAddress> servers;
    if (szServers == nullptr) return servers;
    std::string item;
    for (const char* p = szServers;; ++p) {
        // The terminator also ends an item, so the last server needs no separator after it. In
        // "a:1,,b:2" the empty middle item is dropped.
        if (*p == ';' || *p == ',' || *p == '\0') {
            tagServerAddress address;
            if (ParseItem(Trim(item), address)) servers.push_back(address);
            item.clear();
            if (*p == '\0') break;
        } else {
            item.push_back(*p);
        }
    }
    return servers;
}

int ReadConnectionSettings(IR7Config* pConfig, tagConnectionSettings& settings) {
    if (pConfig == nullptr) return kR7ErrBadArgument;
    const char* safeLevel = pConfig->GetString("safe", "safe_level", "none");
    const std::string level = Trim(safeLevel ? safeLevel : "");
    if (!level.empty() && strcasecmp(level.c_str(), "none") != 0) return kR7ErrSafeLevel;

    settings.servers = ParseServerList(pConfig->GetString("r7sdk", "servers", ""));
    if (settings.servers.empty()) return kR7ErrNoServers;
    const char* login = pConfig->GetString("r7sdk", "login_name", "");
    settings.strLoginName = login ? login : "";
    if (settings.strLoginName.size() > r7wire::kMaxLoginLength) return kR7ErrLoginTooLong;

    const int heartbeat = pConfig->GetInt("r7sdk", "heartbeat_time", 5);
    settings.iHeartbeatSeconds = std::min(std::max(heartbeat, 0), kMaxHeartbeatSeconds);
    settings.nRecvBufSize = Clamp(pConfig->GetInt("r7sdk", "init_recv_buf_size", 4096), 256, 1024 * 1024);
    settings.nSendBufSize = Clamp(pConfig->GetInt("r7sdk", "init_send_buf_size", 4096), 256, 1024 * 1024);
    const int unclaimed = pConfig->GetInt("r7sdk", "unclaimed_answer_seconds", 60);
    settings.iUnclaimedSeconds = static_cast<int>(Clamp(unclaimed, 1, 3600));
    const int queue = pConfig->GetInt("r7sdk", "send_queue_size", kDefaultSendQueueSize);
    // Zero or less selects the default, not the lowest bound: -1 gives 20000, 2000000 gives
    // 1000000.
    settings.nSendQueueSize = queue > 0 ? static_cast<std::size_t>(std::min(queue, kMaxSendQueueSize))
                                        : static_cast<std::size_t>(kDefaultSendQueueSize);
    const int prior = pConfig->GetInt("r7sdk", "prior_server_index", 0);
    // The index counts the servers kept after parsing, not the items written. With three kept, 2
    // picks the last and 3 falls back to 0.
    settings.nFirstServer =
        prior > 0 && static_cast<std::size_t>(prior) < settings.servers.size() ? static_cast<std::size_t>(prior) : 0;
    return kR7Ok;
}

}  // namespace r7sdk
