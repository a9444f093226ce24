// The published tables decoded from raw bytes at their fixed offsets.
#include "tools/host/PublishedTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace orvo_host;

void PutInt(unsigned char* p, int v) {
    unsigned u = static_cast<unsigned>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

TEST(HostPublishedTables, BranchRowsReadEveryFieldAtItsOffset) {
    std::vector<unsigned char> t(2 * kBranchInfoSize, 0);
    PutInt(&t[0], 8888);
    std::memcpy(&t[4], "1", 1);
    std::memcpy(&t[9], "A12345", 6);
    std::memcpy(&t[16], "R000001", 7);
    // Row 1: zeroed as a filtered row is, except a negative number.
    PutInt(&t[24], -7);
    auto rows = DecodeBranchTable(t.data(), 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].iBranchNo, 8888);
    EXPECT_EQ(rows[0].szExchangeType, "1");
    EXPECT_EQ(rows[0].szContractPrefix, "A12345");
    EXPECT_EQ(rows[0].szRptBranchId, "R000001");
    EXPECT_EQ(rows[1].iBranchNo, -7);
    EXPECT_EQ(rows[1].szContractPrefix, "");
    EXPECT_EQ(FormatRow(rows[0]),
              "branch_no 8888, exchange_type '1', contract_prefix 'A12345', rpt_branch_id 'R000001'");
}

TEST(HostPublishedTables, ATextWithoutItsNulStopsAtItsField) {
    std::vector<unsigned char> t(kBranchInfoSize, 'x');
    PutInt(&t[0], 1);
    auto rows = DecodeBranchTable(t.data(), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].szExchangeType, "xxxxx");
    EXPECT_EQ(rows[0].szContractPrefix, "xxxxxxx");
    EXPECT_EQ(rows[0].szRptBranchId, "xxxxxxxx");
}

TEST(HostPublishedTables, SeatTablesKeepTheirStrides) {
    std::vector<unsigned char> points(3 * kSeatPointSize, 0);
    std::memcpy(&points[0], "0012345", 7);
    points[8] = '1';
    std::memcpy(&points[18], "777", 3);
    points[26] = '2';
    std::vector<unsigned char> ints(3 * kSeatNoIntSize, 0);
    PutInt(&ints[0], 8888);
    std::memcpy(&ints[4], "001234", 6);
    std::memcpy(&ints[11], "T00001", 6);
    PutInt(&ints[40], 9999);
    std::memcpy(&ints[44], "777", 3);

    auto p = DecodeSeatPointTable(points.data(), 3);
    auto n = DecodeSeatNoIntTable(ints.data(), 3);
    ASSERT_EQ(p.size(), 3u);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(p[0].szSeatNo, "0012345");
    EXPECT_EQ(p[0].cSeatProp, '1');
    EXPECT_EQ(p[1].szSeatNo, "");  // a skipped row stays zero
    EXPECT_EQ(p[1].cSeatProp, 0);
    EXPECT_EQ(p[2].szSeatNo, "777");
    EXPECT_EQ(p[2].cSeatProp, '2');
    EXPECT_EQ(n[0].iBranchNo, 8888);
    EXPECT_EQ(n[0].szSeatNo, "001234");
    EXPECT_EQ(n[0].szTrusteeSeatNo, "T00001");
    EXPECT_EQ(n[1].iBranchNo, 0);
    EXPECT_EQ(n[2].iBranchNo, 9999);
    EXPECT_EQ(n[2].szSeatNo, "777");
    EXPECT_EQ(FormatRow(p[1]), "seat_no '', seat_prop ''");
    EXPECT_EQ(FormatRow(n[0]), "branch_no 8888, seat_no '001234', trustee_seat_no 'T00001'");
}

TEST(HostPublishedTables, NoAddressMeansNoRows) {
    EXPECT_TRUE(DecodeBranchTable(nullptr, 5).empty());
    EXPECT_TRUE(DecodeSeatPointTable(nullptr, 5).empty());
    EXPECT_TRUE(DecodeSeatNoIntTable(nullptr, 5).empty());
}

}  // namespace
