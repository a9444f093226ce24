// The back office's side of the simulator: what it answers, apart from how
// the answers travel. It holds the data set (CBackOfficeData) and the answers
// a test puts in its place, unpacks a request with the SDK's message object,
// picks the answer for it and packs that answer, and packs the online check
// it pushes to a login. Every operation may be called from any thread.
//
// An answer must fit one frame (r7wire::kMaxDataPayload packed): a data set
// that holds one that does not is refused as a whole, and an answer a test
// sets that does not is replaced, when it is sent, by a failed answer that
// says why.
#ifndef ORVO_TOOLS_SIMULATOR_BACK_OFFICE_ANSWERS_H
#define ORVO_TOOLS_SIMULATOR_BACK_OFFICE_ANSWERS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "tools/simulator/BackOfficeData.h"

namespace orvo_sim {

struct tagSimRequest {
    int iClientId = 0;
    std::string strLogin;
    std::uint32_t uHandle = 0;
    bool bNoAnswer = false;  // sent for the callback, not for Receive
    bool bDecoded = false;   // the bytes unpacked as a message
    std::string strService;
    std::string strFunction;
    bool bHasBody = false;
    std::string strBody;  // exact bytes
    std::string strTraceId;
    std::string strPacked;  // the frame's payload as received
};

class CBackOfficeAnswers {
public:
    // The data set; replaceable while the simulator runs.
    bool LoadData(const std::string& strJson, std::string* pError);
    bool LoadDataFile(const std::string& strPath, std::string* pError);
    bool LoadDefaultData(std::string* pError);

    // Answers given in place of the data set's, until cleared.
    void SetAnswer(const std::string& strService, const std::string& strFunction, const tagSimAnswer& answer);
    void ClearAnswer(const std::string& strService, const std::string& strFunction);
    void ClearAnswers();

    // Fills the request's service, function, trace id and body from the
    // packed bytes; bDecoded tells whether they unpacked.
    static void Decode(const char* data, std::uint32_t len, tagSimRequest& request);
    // A test's answer, else the data set's, else a failed answer.
    tagSimAnswer AnswerFor(const tagSimRequest& request) const;
    // The packed answer message; empty when it cannot be packed.
    static std::string Pack(const tagSimRequest& request, const tagSimAnswer& answer);
    // Pack, or the packed failed answer that names the answer and the frame
    // limit when the answer does not fit a frame.
    static std::string PackForFrame(const tagSimRequest& request, const tagSimAnswer& answer);
    // The packed online check for a login; strBody empty: the data set's,
    // with the login as its "trans_name". Empty when it cannot be packed.
    std::string PackOnlineCheck(const std::string& strLogin, const std::string& strBody) const;

private:
    bool Keep(const CBackOfficeData& data, const std::string& strOrigin, std::string* pError);

    mutable std::mutex m_mutex;  // the data and the overrides
    CBackOfficeData m_data;
    std::map<std::pair<std::string, std::string>, tagSimAnswer> m_overrides;
};

}  // namespace orvo_sim

#endif  // ORVO_TOOLS_SIMULATOR_BACK_OFFICE_ANSWERS_H
