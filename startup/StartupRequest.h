// Small pieces that the three start-up requests share: texts that may come
// back null and the head of every request body.
#ifndef ORVO_STARTUP_STARTUP_REQUEST_H
#define ORVO_STARTUP_STARTUP_REQUEST_H

#include "ConfigInterface.h"
#include "r7sdk.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "support/HostCalls.h"

// The connection's text for an error code; empty without a connection.
inline const char* ConnErrorText(r7sdk::IR7Connection* pConnection, int iCode) {
    return pConnection != nullptr ? TextOrEmpty(pConnection->GetErrorMsg(iCode)) : "";
}

// The configuration's text, or the empty text when it gives none.
inline const char* ConfigText(CConfigInterface* pConfig, const char* szSection, const char* szEntry,
                              const char* szDefault) {
    return TextOrEmpty(pConfig->GetString(szSection, szEntry, szDefault));
}

// Opens a request body with the four operator entries, an empty one sent as
// "unknown", and the entrust way. Values go out in the bytes the
// configuration holds them in.
inline void WriteOperatorHead(rapidjson::Writer<rapidjson::StringBuffer>& writer, CConfigInterface* pConfig,
                              const char* szSection) {
    writer.StartObject();
    for (const char* szKey : {"op_branch_no", "operator_no", "op_password", "op_station"}) {
        const char* szValue = ConfigText(pConfig, szSection, szKey, "");
        writer.Key(szKey);
        writer.String(szValue[0] != '\0' ? szValue : "unknown");
    }
    writer.Key("op_entrust_way");
    writer.String("4");
}

#endif  // ORVO_STARTUP_STARTUP_REQUEST_H
