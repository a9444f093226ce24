// The back office's answers, by service and function, as the simulator gives
// them: return code, error number, error text and body, plus the online-check
// message it pushes. Loaded from a JSON data set:
//
//   { "online_check": { "service": ..., "function": ..., "body": <JSON> },
//     "answers": [ { "service": ..., "functions": [ ..., ... ],
//                    "return_code": 0, "error_no": 0, "error_info": "...",
//                    "body": <JSON>            sent as its compact text, or
//                    "body_text": "..."        sent byte for byte, or neither: no body
//                    "silent": true            recorded, never answered
//                    "delay_ms": 0 } ] }
#ifndef ORVO_TOOLS_SIMULATOR_BACK_OFFICE_DATA_H
#define ORVO_TOOLS_SIMULATOR_BACK_OFFICE_DATA_H

#include <map>
#include <string>
#include <utility>

namespace orvo_sim {

struct tagSimAnswer {
    int iReturnCode = 0;
    int iErrorNo = 0;
    std::string strErrorInfo;  // UTF-8
    bool bHasBody = true;
    std::string strBody;   // exact bytes: JSON or not
    int iDelayMs = 0;      // answer this late
    bool bSilent = false;  // record the request, answer nothing
};

struct tagSimOnlineCheck {
    std::string strService = "qvbroker.dqs";
    std::string strFunction = "dqs.pushDqsRecvStatus";
    std::string strBody = "{\"trans_status\":\"0\",\"trans_name\":\"\",\"key_trans\":\"1\"}";
};

class CBackOfficeData {
public:
    // false with the reason in *pError when the text is no usable data set;
    // the data held before stays then.
    bool LoadText(const std::string& strJson, std::string* pError);
    bool LoadFile(const std::string& strPath, std::string* pError);
    // The data set that ships with the simulator.
    bool LoadDefault(std::string* pError);
    static std::string DefaultPath();

    // Null when nothing answers this service and function.
    const tagSimAnswer* Find(const std::string& strService, const std::string& strFunction) const;
    const tagSimOnlineCheck& OnlineCheck() const { return m_onlineCheck; }
    std::size_t Size() const { return m_answers.size(); }
    const std::map<std::pair<std::string, std::string>, tagSimAnswer>& Answers() const { return m_answers; }

private:
    std::map<std::pair<std::string, std::string>, tagSimAnswer> m_answers;
    tagSimOnlineCheck m_onlineCheck;
};

}  // namespace orvo_sim

#endif  // ORVO_TOOLS_SIMULATOR_BACK_OFFICE_DATA_H
