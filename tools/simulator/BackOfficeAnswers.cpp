#include "tools/simulator/BackOfficeAnswers.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "messaging/TextHelpers.h"
#include "r7sdk.h"
#include "r7sdk/wire/WireFrame.h"

namespace orvo_sim {

namespace {

struct MessageRef {
    r7sdk::IR7Message* p;
    explicit MessageRef(r7sdk::IR7Message* msg) : p(msg) {
        if (p) p->AddRef();
    }
    ~MessageRef() {
        if (p) p->Release();
    }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
};

std::string Text(const char* sz) { return sz ? std::string(sz) : std::string(); }

// The login in UTF-8 for a JSON body, as the plug-in writes its own name:
// the name itself when it is UTF-8, else its conversion from the local code
// page (GBK), in which the plug-in registers.
std::string LoginAsUtf8(const std::string& strLogin) {
    if (IsUtf8(strLogin.c_str(), static_cast<unsigned int>(strLogin.size()))) return strLogin;
    return AnsiToUtf8(strLogin.c_str());
}

// The online check's body with the client's login as "trans_name" when the
// data set leaves that member empty.
std::string CheckBodyFor(const std::string& strTemplate, const std::string& strLoginRaw) {
    const std::string strLogin = LoginAsUtf8(strLoginRaw);
    rapidjson::Document doc;
    doc.Parse(strTemplate.data(), strTemplate.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("trans_name") || !doc["trans_name"].IsString() ||
        doc["trans_name"].GetStringLength() != 0) {
        return strTemplate;
    }
    doc["trans_name"].SetString(strLogin.data(), static_cast<rapidjson::SizeType>(strLogin.size()), doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Empty when the packed answer fits a frame; else why not.
std::string Unframeable(const tagSimRequest& request, const std::string& packed) {
    if (!packed.empty() && packed.size() <= r7wire::kMaxDataPayload) return std::string();
    const std::string size =
        packed.empty() ? "more bytes than a message holds" : std::to_string(packed.size()) + " bytes";
    return "the answer to " + request.strService + " " + request.strFunction + " packs to " + size +
           "; a frame carries at most " + std::to_string(r7wire::kMaxDataPayload);
}

}  // namespace

bool CBackOfficeAnswers::Keep(const CBackOfficeData& data, const std::string& strOrigin, std::string* pError) {
    for (const auto& [key, answer] : data.Answers()) {
        tagSimRequest request;
        request.strService = key.first;
        request.strFunction = key.second;
        const std::string why = Unframeable(request, Pack(request, answer));
        if (!why.empty()) {
            if (pError) *pError = strOrigin + why;
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data = data;
    return true;
}

bool CBackOfficeAnswers::LoadData(const std::string& strJson, std::string* pError) {
    CBackOfficeData data;
    return data.LoadText(strJson, pError) && Keep(data, "", pError);
}

bool CBackOfficeAnswers::LoadDataFile(const std::string& strPath, std::string* pError) {
    CBackOfficeData data;
    return data.LoadFile(strPath, pError) && Keep(data, strPath + ": ", pError);
}

bool CBackOfficeAnswers::LoadDefaultData(std::string* pError) {
    return LoadDataFile(CBackOfficeData::DefaultPath(), pError);
}

void CBackOfficeAnswers::SetAnswer(const std::string& strService, const std::string& strFunction,
                                   const tagSimAnswer& answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overrides[{strService, strFunction}] = answer;
}

void CBackOfficeAnswers::ClearAnswer(const std::string& strService, const std::string& strFunction) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overrides.erase({strService, strFunction});
}

void CBackOfficeAnswers::ClearAnswers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overrides.clear();
}

void CBackOfficeAnswers::Decode(const char* data, std::uint32_t len, tagSimRequest& request) {
    MessageRef msg(NewMessage(0, nullptr, r7sdk::kMessageTypeBusiness));
    if (msg.p && msg.p->SetBuffer(data, static_cast<int>(len)) == 0) {
        request.bDecoded = true;
        request.strService = Text(msg.p->GetService());
        request.strFunction = Text(msg.p->GetFunction());
        request.strTraceId = Text(msg.p->GetTraceId());
        int bodyLen = 0;
        const char* body = msg.p->GetBody(&bodyLen);
        request.bHasBody = body != nullptr;
        if (body && bodyLen > 0) request.strBody.assign(body, static_cast<std::size_t>(bodyLen));
    }
}

tagSimAnswer CBackOfficeAnswers::AnswerFor(const tagSimRequest& request) const {
    tagSimAnswer answer;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!request.bDecoded) {
        answer.iReturnCode = 1;
        answer.iErrorNo = -1;
        answer.strErrorInfo = "请求无法解包";
        answer.bHasBody = false;
    } else if (auto it = m_overrides.find({request.strService, request.strFunction}); it != m_overrides.end()) {
        answer = it->second;
    } else if (const tagSimAnswer* found = m_data.Find(request.strService, request.strFunction)) {
        answer = *found;
    } else {
        answer.iReturnCode = 1;
        answer.iErrorNo = 404;
        answer.strErrorInfo = "未知的服务或功能: " + request.strService + " " + request.strFunction;
        answer.bHasBody = false;
    }
    return answer;
}

std::string CBackOfficeAnswers::Pack(const tagSimRequest& request, const tagSimAnswer& answer) {
    MessageRef msg(NewMessage(0, request.strFunction.c_str(), r7sdk::kMessageTypeBusiness));
    if (!msg.p) return std::string();
    msg.p->SetService(request.strService.c_str());
    msg.p->SetFunction(request.strFunction.c_str());
    msg.p->SetTraceId(request.strTraceId.c_str());
    msg.p->SetReturnCode(answer.iReturnCode);
    msg.p->SetErrorNo(answer.iErrorNo);
    msg.p->SetErrorInfo(answer.strErrorInfo.c_str());
    if (answer.bHasBody) msg.p->SetBody(answer.strBody.data(), static_cast<int>(answer.strBody.size()), 1, 0, 0);
    int len = 0;
    const void* packed = msg.p->GetBuffer(&len);
    if (!packed || len <= 0) return std::string();
    return std::string(static_cast<const char*>(packed), static_cast<std::size_t>(len));
}

std::string CBackOfficeAnswers::PackForFrame(const tagSimRequest& request, const tagSimAnswer& answer) {
    const std::string packed = Pack(request, answer);
    const std::string why = Unframeable(request, packed);
    if (why.empty()) return packed;
    tagSimAnswer refused;
    refused.iReturnCode = 1;
    refused.iErrorNo = 413;
    refused.strErrorInfo = why;
    refused.bHasBody = false;
    return Pack(request, refused);
}

std::string CBackOfficeAnswers::PackOnlineCheck(const std::string& strLogin, const std::string& strBody) const {
    tagSimOnlineCheck check;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        check = m_data.OnlineCheck();
    }
    MessageRef msg(NewMessage(0, check.strFunction.c_str(), r7sdk::kMessageTypeBusiness));
    if (!msg.p) return std::string();
    const std::string body = strBody.empty() ? CheckBodyFor(check.strBody, strLogin) : strBody;
    msg.p->SetService(check.strService.c_str());
    msg.p->SetFunction(check.strFunction.c_str());
    msg.p->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int len = 0;
    const void* packed = msg.p->GetBuffer(&len);
    if (!packed || len <= 0) return std::string();
    return std::string(static_cast<const char*>(packed), static_cast<std::size_t>(len));
}

}  // namespace orvo_sim
