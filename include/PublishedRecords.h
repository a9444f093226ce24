// The records of the tables that the start-up stage publishes through the
// configuration. The host reads them by byte offset through the published
// addresses, so every offset and width here is a fixed binary format.
//
// Finding a table: in the channel's section (named by the transaction name)
// the address entry ("branch_info", "seats_point", "seatno_int") holds the
// array's address as decimal text; read it with CConfigInterface::GetPtrValue,
// never GetInt. The row count is an integer entry ("branch_count",
// "seats_count"; the two seat tables share one). 0 means no table. A rebuild
// takes the entries back to 0 before it releases the earlier array, and Uninit
// releases the tables with the configuration, so read the address afresh
// after each Init and not after Uninit.
//
// Allocation: each table is one array made with
//   new (std::nothrow) T[n]()     (zeroed, no per-row allocation)
// and released with delete[]; the work object's rebuild, Uninit and
// destructor all release it that way.
//
// The texts are the back office's bytes as it sent them, cut to the field.
#ifndef ORVO_PUBLISHED_RECORDS_H
#define ORVO_PUBLISHED_RECORDS_H

#include <cstddef>
#include <cstdint>

// One branch of the branch-prefix table ("branch_info").
struct tagBranchInfo {
    std::int32_t iBranchNo;    // little-endian
    char szExchangeType[5];    // left zero by the branch table
    char szContractPrefix[7];  // at most 6 bytes, NUL-ended
    char szRptBranchId[8];     // at most 7 bytes, NUL-ended
};

// One seat of the seat table ("seats_point").
struct tagSeatPoint {
    char szSeatNo[8];  // at most 7 bytes, NUL-ended
    // A character, not a number: the first byte of the back office's
    // "seat_prop" text, an ASCII digit such as '1' (not checked); 0 when the
    // row has none.
    char cSeatProp;
};

// One seat of the seat-to-branch table ("seatno_int").
struct tagSeatNoInt {
    std::int32_t iBranchNo;   // little-endian
    char szSeatNo[7];         // at most 6 bytes, NUL-ended
    char szTrusteeSeatNo[7];  // at most 6 bytes, NUL-ended
    char szReserved[2];       // always zero
};

static_assert(sizeof(tagBranchInfo) == 24, "tagBranchInfo size");
static_assert(offsetof(tagBranchInfo, iBranchNo) == 0, "tagBranchInfo::iBranchNo offset");
static_assert(offsetof(tagBranchInfo, szExchangeType) == 4, "tagBranchInfo::szExchangeType offset");
static_assert(offsetof(tagBranchInfo, szContractPrefix) == 9, "tagBranchInfo::szContractPrefix offset");
static_assert(offsetof(tagBranchInfo, szRptBranchId) == 16, "tagBranchInfo::szRptBranchId offset");

static_assert(sizeof(tagSeatPoint) == 9, "tagSeatPoint size");
static_assert(offsetof(tagSeatPoint, szSeatNo) == 0, "tagSeatPoint::szSeatNo offset");
static_assert(offsetof(tagSeatPoint, cSeatProp) == 8, "tagSeatPoint::cSeatProp offset");

static_assert(sizeof(tagSeatNoInt) == 20, "tagSeatNoInt size");
static_assert(offsetof(tagSeatNoInt, iBranchNo) == 0, "tagSeatNoInt::iBranchNo offset");
static_assert(offsetof(tagSeatNoInt, szSeatNo) == 4, "tagSeatNoInt::szSeatNo offset");
static_assert(offsetof(tagSeatNoInt, szTrusteeSeatNo) == 11, "tagSeatNoInt::szTrusteeSeatNo offset");
static_assert(offsetof(tagSeatNoInt, szReserved) == 18, "tagSeatNoInt::szReserved offset");

#endif  // ORVO_PUBLISHED_RECORDS_H
