// What a message holds, apart from its packed form.
#ifndef ORVO_PLATFORM_R7SDK_R7MESSAGEFIELDS_H
#define ORVO_PLATFORM_R7SDK_R7MESSAGEFIELDS_H

#include <map>
#include <string>

namespace r7sdk {

struct tagR7MessageFields {
    std::string sFunction;
    std::string sService;
    std::string sPartition;
    std::string sTraceId;
    std::string sErrorInfo;
    std::map<int, int> headerInts;  // by tag; tag 1 is the data id
    int iMessageType = 0;
    int iReturnCode = 0;
    int iErrorNo = 0;
    bool bHasBody = false;  // an empty body that was set differs from none
    std::string sBody;      // bytes; std::string keeps a NUL after them
};

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7MESSAGEFIELDS_H
