// Answer bodies of the back office applied through the start-up stage: the
// offer parameters, the branch-prefix table, the seat tables, or the whole
// stage with one body for every request. Each gives one of its documented
// results; a table that is published is the object's own, with its count of
// rows readable and every text ended within its field.
//
// Input: byte 0 picks the step and the channel's switches, byte 1 the
// answer's return code and the product type; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzWorkObject.h"
#include "tests/support/ScriptedConnection.h"

using orvo_fuzz::Check;

namespace {

constexpr const char* kSection = "CH1";

void CheckBranchTable(CAccessOrvoImpl& obj, CConfigInterface* pConfig) {
    const tagBranchInfo* pRows = CAccessOrvoImplProbe::BranchInfo(obj);
    Check(pRows != nullptr);
    Check(pConfig->GetPtrValue(kSection, "branch_info") == reinterpret_cast<std::intptr_t>(pRows));
    int n = pConfig->GetInt(kSection, "branch_count", -1);
    Check(n > 0);
    for (int i = 0; i < n; ++i) {
        Check(pRows[i].szContractPrefix[6] == '\0' && pRows[i].szRptBranchId[7] == '\0');
        Check(std::memchr(pRows[i].szExchangeType, 0, sizeof(pRows[i].szExchangeType)) != nullptr);
    }
}

void CheckSeatTables(CAccessOrvoImpl& obj, CConfigInterface* pConfig) {
    const tagSeatPoint* pSeats = CAccessOrvoImplProbe::SeatsPoint(obj);
    const tagSeatNoInt* pSeatNos = CAccessOrvoImplProbe::SeatNoInt(obj);
    Check(pSeats != nullptr && pSeatNos != nullptr);
    Check(pConfig->GetPtrValue(kSection, "seats_point") == reinterpret_cast<std::intptr_t>(pSeats));
    Check(pConfig->GetPtrValue(kSection, "seatno_int") == reinterpret_cast<std::intptr_t>(pSeatNos));
    int n = pConfig->GetInt(kSection, "seats_count", -1);
    Check(n > 0);
    for (int i = 0; i < n; ++i) {
        Check(pSeats[i].szSeatNo[7] == '\0');
        Check(pSeatNos[i].szSeatNo[6] == '\0' && pSeatNos[i].szTrusteeSeatNo[6] == '\0');
        Check(pSeatNos[i].szReserved[0] == '\0' && pSeatNos[i].szReserved[1] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    orvo_fuzz::InstallFormattingLog();
    const unsigned uStep = data[0] & 3;
    const unsigned uSwitches = data[0] >> 2;
    const int iReturnCode = (data[1] & 1) ? -1 : 0;
    const int kProductTypes[] = {1, 3, 4, 1};
    const int iProductType = kProductTypes[(data[1] >> 1) & 3];

    // Every request, up to the three of the whole stage, gets the same answer.
    orvo_test::ScriptedAnswer answer;
    answer.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    answer.returnCode = iReturnCode;
    answer.errorInfo = "\xE9\x94\x99";
    orvo_test::ScriptedConnection conn;
    for (int i = 0; i < 3; ++i) conn.Script(answer);
    CAccessOrvoImpl obj;
    CAccessOrvoImplProbe::SetTransName(obj, kSection);
    CAccessOrvoImplProbe::SetPushConnection(obj, &conn);
    CConfigInterface* pConfig = CAccessOrvoImplProbe::GiveConfig(obj);
    pConfig->SetInt(kSection, "product_type", iProductType);
    pConfig->SetString(kSection, "trade_dll", (uSwitches & 1) ? "libtrade_binary_new.so" : "libtrade.so");
    pConfig->SetInt(kSection, "multicenter", (uSwitches >> 1) & 1);
    pConfig->SetInt(kSection, "sh_binary_mode", (uSwitches >> 2) & 1);
    pConfig->SetInt(kSection, "szhb_mod", (uSwitches >> 3) & 1);
    pConfig->SetInt(kSection, "b_h", (uSwitches >> 4) & 1);
    pConfig->SetInt(kSection, "dsdf", (uSwitches >> 5) & 1);
    pConfig->SetString(kSection, "en_exchange_type", "1,2,H");
    pConfig->SetString(kSection, "en_branch_no", " 8888, 10 ,,3");
    pConfig->SetString(kSection, "en_seat_no", "001,002,,12345678");
    pConfig->SetString(kSection, "op_password", "fuzz-secret");

    int iResult;
    switch (uStep) {
        case 0:
            iResult = obj.GetTransParam();
            Check(iResult == 0 || iResult == -1 || (iResult <= -5 && iResult >= -13));
            break;
        case 1:
            iResult = CAccessOrvoImplProbe::GetBrachTable(obj);
            Check(iResult == 0 || iResult == -1);
            if (iResult == 0 && !conn.Sent().empty()) {
                CheckBranchTable(obj, pConfig);
            }
            break;
        case 2:
            iResult = CAccessOrvoImplProbe::GetSeatProp(obj);
            Check(iResult == 0 || iResult == -1);
            if (iResult == 0 && !conn.Sent().empty()) {
                CheckSeatTables(obj, pConfig);
            }
            break;
        default:
            iResult = obj.InitOfferParams();
            Check(iResult == 0 || iResult == -1);
            if (iResult == 0 && conn.Sent().size() == 3) {
                CheckBranchTable(obj, pConfig);
                CheckSeatTables(obj, pConfig);
            }
            break;
    }
    return 0;
}
