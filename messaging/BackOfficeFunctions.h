// What the channel's product type decides: the back-office function that
// each request names, and whether a request names the branch. Product type 4
// names its functions; every other type numbers them.
#ifndef ORVO_MESSAGING_BACK_OFFICE_FUNCTIONS_H
#define ORVO_MESSAGING_BACK_OFFICE_FUNCTIONS_H

#include "ConfigInterface.h"

// The requests whose function follows the product type.
enum EBackOfficeRequest {
    BO_REQUEST_RECORD_NO = 0,    // the processed-record-number report
    BO_REQUEST_TRANS_PARAM = 1,  // the offer parameters
    BO_REQUEST_BRANCH = 2,       // the branch-prefix table
    BO_REQUEST_SEAT = 3,         // the seat tables
    BO_REQUEST_COUNT = 4
};

// Product type 3 puts this branch number in the requests that carry one.
const int kProductTypeBranch = 3;
const int kBranchNoOfProductBranch = 30000;

// The section's "product_type", 1 when unset.
int ProductTypeOf(CConfigInterface* pConfig, const char* szSection);

const char* BackOfficeFunction(EBackOfficeRequest eRequest, int iProductType);

#endif  // ORVO_MESSAGING_BACK_OFFICE_FUNCTIONS_H
