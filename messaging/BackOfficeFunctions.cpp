#include "messaging/BackOfficeFunctions.h"

namespace {

const int kProductTypeNamed = 4;

struct tagRequestFunctions {
    const char* szNumbered;
    const char* szNamed;  // product type 4
};

// Indexed by EBackOfficeRequest.
const tagRequestFunctions kFunctions[BO_REQUEST_COUNT] = {
    {"315014", "dqs.putItcuntbptransparam"},
    {"315013", "dqs.getItcuntbptransparam"},
    {"220132", "pbs.getBranchprefixInner"},
    {"220132", "sps.getSeatsInner"},
};

}  // namespace

int ProductTypeOf(CConfigInterface* pConfig, const char* szSection) {
    return pConfig->GetInt(szSection, "product_type", 1);
}

const char* BackOfficeFunction(EBackOfficeRequest eRequest, int iProductType) {
    const tagRequestFunctions& functions = kFunctions[eRequest];
    return iProductType == kProductTypeNamed ? functions.szNamed : functions.szNumbered;
}
