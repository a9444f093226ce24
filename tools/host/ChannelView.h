// What the host reads back from the configuration after Init: the channel
// section's entries (passwords masked) and the published tables.
#ifndef ORVO_HOST_CHANNEL_VIEW_H
#define ORVO_HOST_CHANNEL_VIEW_H

#include <string>
#include <vector>

#include "ConfigInterface.h"

namespace orvo_host {

// The keys the host looks for in the channel section: what the plug-in
// writes from the host's record and from the offer parameters, what it
// reads from there, and a few descriptive keys of the simulator's data set.
const std::vector<std::string>& ChannelKeys();

struct tagChannelEntry {
    std::string szKey;
    std::string szValue;  // UTF-8; masked for password keys
    bool bPresent;
};

// Reads every key of ChannelKeys from the section (its name in the local
// code page).
std::vector<tagChannelEntry> ReadChannelEntries(CConfigInterface* pConfig, const std::string& szSectionGbk);

struct tagTablesView {
    int iBranchCount = -1;  // -1: "branch_count" absent
    int iSeatsCount = -1;
    bool bBranchPublished = false;  // a non-zero "branch_info"
    bool bSeatsPublished = false;   // non-zero "seats_point" and "seatno_int"
    std::vector<std::string> lines;
};

// Decodes the published tables; a count above the host's sanity bound is
// reported instead of read.
tagTablesView ReadPublishedTables(CConfigInterface* pConfig, const std::string& szSectionGbk);

}  // namespace orvo_host

#endif  // ORVO_HOST_CHANNEL_VIEW_H
