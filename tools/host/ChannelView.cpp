#include "tools/host/ChannelView.h"

#include <cstdint>

#include "tools/host/PasswordMask.h"
#include "tools/host/PublishedTables.h"
#include "tools/host/TextCodec.h"

namespace orvo_host {
namespace {

// An absent entry reads as the default; this one no real entry holds.
const char* const kAbsent = "\x01<absent>\x01";
// More rows than any back office sends for one channel: a count above it is
// taken for a broken entry, not read through.
const int kMaxRows = 100000;

}  // namespace

const std::vector<std::string>& ChannelKeys() {
    static const std::vector<std::string> keys = {"operator_no",
                                                  "op_branch_no",
                                                  "op_password",
                                                  "op_station",
                                                  "branch_no",
                                                  "init_date",
                                                  "load_model",
                                                  "product_type",
                                                  "wt",
                                                  "transplat_type",
                                                  "trade_dll",
                                                  "en_exchange_type",
                                                  "en_seat_no",
                                                  "en_branch_no",
                                                  "report_status",
                                                  "en_stock_type",
                                                  "clear_date",
                                                  "order_num",
                                                  "pubdata_num",
                                                  "en_entrust_prop",
                                                  "en_confirm_num",
                                                  "en_business_num",
                                                  "business_num",
                                                  "confirm_num",
                                                  "sh_binary_mode",
                                                  "dsdf",
                                                  "szhb_mod",
                                                  "b_h",
                                                  "send_max_speech",
                                                  "multicenter",
                                                  "channel_desc",
                                                  "report_desc",
                                                  "operator_name",
                                                  "branch_count",
                                                  "seats_count"};
    return keys;
}

std::vector<tagChannelEntry> ReadChannelEntries(CConfigInterface* pConfig, const std::string& szSectionGbk) {
    std::vector<tagChannelEntry> entries;
    for (const std::string& key : ChannelKeys()) {
        const char* v = pConfig->GetString(szSectionGbk.c_str(), key.c_str(), kAbsent);
        tagChannelEntry e{key, std::string(), false};
        if (v != nullptr && std::string(v) != kAbsent) {
            e.bPresent = true;
            e.szValue = IsPasswordKey(key) ? std::string(kPasswordMask) : GbkToUtf8(v);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

tagTablesView ReadPublishedTables(CConfigInterface* pConfig, const std::string& szSectionGbk) {
    tagTablesView view;
    const char* s = szSectionGbk.c_str();
    auto count = [&](const char* key) {
        const char* v = pConfig->GetString(s, key, kAbsent);
        if (v == nullptr || std::string(v) == kAbsent) return -1;
        return pConfig->GetInt(s, key, -1);
    };
    view.iBranchCount = count("branch_count");
    view.iSeatsCount = count("seats_count");
    std::intptr_t branch = pConfig->GetPtrValue(s, "branch_info");
    std::intptr_t seatsPoint = pConfig->GetPtrValue(s, "seats_point");
    std::intptr_t seatNoInt = pConfig->GetPtrValue(s, "seatno_int");
    view.bBranchPublished = branch != 0;
    view.bSeatsPublished = seatsPoint != 0 && seatNoInt != 0;

    if (!view.bBranchPublished) {
        view.lines.push_back("branch_info: not published");
    } else if (view.iBranchCount < 0 || view.iBranchCount > kMaxRows) {
        view.lines.push_back("branch_info: published, but branch_count is " + std::to_string(view.iBranchCount));
    } else {
        view.lines.push_back("branch_info: " + std::to_string(view.iBranchCount) + " rows");
        auto rows =
            DecodeBranchTable(reinterpret_cast<const unsigned char*>(branch), static_cast<size_t>(view.iBranchCount));
        for (size_t i = 0; i < rows.size(); ++i) {
            view.lines.push_back("  branch_info[" + std::to_string(i) + "] " + FormatRow(rows[i]));
        }
    }

    if (!view.bSeatsPublished) {
        view.lines.push_back("seats_point/seatno_int: not published");
    } else if (view.iSeatsCount < 0 || view.iSeatsCount > kMaxRows) {
        view.lines.push_back("seats_point/seatno_int: published, but seats_count is " +
                             std::to_string(view.iSeatsCount));
    } else {
        size_t n = static_cast<size_t>(view.iSeatsCount);
        view.lines.push_back("seats_point/seatno_int: " + std::to_string(n) + " rows");
        auto points = DecodeSeatPointTable(reinterpret_cast<const unsigned char*>(seatsPoint), n);
        auto ints = DecodeSeatNoIntTable(reinterpret_cast<const unsigned char*>(seatNoInt), n);
        for (size_t i = 0; i < n; ++i) {
            view.lines.push_back("  seats_point[" + std::to_string(i) + "] " + FormatRow(points[i]));
            view.lines.push_back("  seatno_int[" + std::to_string(i) + "]  " + FormatRow(ints[i]));
        }
    }
    return view;
}

}  // namespace orvo_host
