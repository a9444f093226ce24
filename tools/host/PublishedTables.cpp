#include "tools/host/PublishedTables.h"

#include <cstdint>
#include <cstdio>

namespace orvo_host {
namespace {

int ReadInt(const unsigned char* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int>(v);
}

std::string ReadText(const unsigned char* p, size_t iWidth) {
    size_t n = 0;
    while (n < iWidth && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::vector<tagBranchRow> DecodeBranchTable(const unsigned char* pTable, size_t iCount) {
    std::vector<tagBranchRow> rows;
    for (size_t i = 0; pTable != nullptr && i < iCount; ++i) {
        const unsigned char* r = pTable + i * kBranchInfoSize;
        rows.push_back({ReadInt(r), ReadText(r + 4, 5), ReadText(r + 9, 7), ReadText(r + 16, 8)});
    }
    return rows;
}

std::vector<tagSeatPointRow> DecodeSeatPointTable(const unsigned char* pTable, size_t iCount) {
    std::vector<tagSeatPointRow> rows;
    for (size_t i = 0; pTable != nullptr && i < iCount; ++i) {
        const unsigned char* r = pTable + i * kSeatPointSize;
        rows.push_back({ReadText(r, 8), static_cast<char>(r[8])});
    }
    return rows;
}

std::vector<tagSeatNoIntRow> DecodeSeatNoIntTable(const unsigned char* pTable, size_t iCount) {
    std::vector<tagSeatNoIntRow> rows;
    for (size_t i = 0; pTable != nullptr && i < iCount; ++i) {
        const unsigned char* r = pTable + i * kSeatNoIntSize;
        rows.push_back({ReadInt(r), ReadText(r + 4, 7), ReadText(r + 11, 7)});
    }
    return rows;
}

std::string FormatRow(const tagBranchRow& row) {
    return "branch_no " + std::to_string(row.iBranchNo) + ", exchange_type '" + row.szExchangeType +
           "', contract_prefix '" + row.szContractPrefix + "', rpt_branch_id '" + row.szRptBranchId + "'";
}

std::string FormatRow(const tagSeatPointRow& row) {
    std::string prop = row.cSeatProp == 0 ? std::string() : std::string(1, row.cSeatProp);
    return "seat_no '" + row.szSeatNo + "', seat_prop '" + prop + "'";
}

std::string FormatRow(const tagSeatNoIntRow& row) {
    return "branch_no " + std::to_string(row.iBranchNo) + ", seat_no '" + row.szSeatNo + "', trustee_seat_no '" +
           row.szTrusteeSeatNo + "'";
}

}  // namespace orvo_host
