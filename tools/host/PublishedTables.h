// The tables the plug-in publishes through the configuration, read the way a
// host reads them: from the published address, record by record at fixed
// byte offsets. Texts are read up to their NUL and never past their field.
//
//   branch_info  24 bytes: int branch_no @0, exchange_type[5] @4,
//                contract_prefix[7] @9, rpt_branch_id[8] @16
//   seats_point   9 bytes: seat_no[8] @0, seat_prop @8
//   seatno_int   20 bytes: int branch_no @0, seat_no[7] @4,
//                trustee_seat_no[7] @11, 2 reserved
#ifndef ORVO_HOST_PUBLISHED_TABLES_H
#define ORVO_HOST_PUBLISHED_TABLES_H

#include <cstddef>
#include <string>
#include <vector>

namespace orvo_host {

constexpr size_t kBranchInfoSize = 24;
constexpr size_t kSeatPointSize = 9;
constexpr size_t kSeatNoIntSize = 20;

struct tagBranchRow {
    int iBranchNo;
    std::string szExchangeType;
    std::string szContractPrefix;
    std::string szRptBranchId;
};

struct tagSeatPointRow {
    std::string szSeatNo;
    char cSeatProp;
};

struct tagSeatNoIntRow {
    int iBranchNo;
    std::string szSeatNo;
    std::string szTrusteeSeatNo;
};

std::vector<tagBranchRow> DecodeBranchTable(const unsigned char* pTable, size_t iCount);
std::vector<tagSeatPointRow> DecodeSeatPointTable(const unsigned char* pTable, size_t iCount);
std::vector<tagSeatNoIntRow> DecodeSeatNoIntTable(const unsigned char* pTable, size_t iCount);

// One row as the host shows it.
std::string FormatRow(const tagBranchRow& row);
std::string FormatRow(const tagSeatPointRow& row);
std::string FormatRow(const tagSeatNoIntRow& row);

}  // namespace orvo_host

#endif  // ORVO_HOST_PUBLISHED_TABLES_H
