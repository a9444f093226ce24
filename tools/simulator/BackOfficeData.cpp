#include "tools/simulator/BackOfficeData.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <sstream>

#ifndef ORVO_SIM_DATA_DIR
#define ORVO_SIM_DATA_DIR "tools/simulator/data"
#endif

namespace orvo_sim {

namespace {

std::string Compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool Fail(std::string* pError, const std::string& text) {
    if (pError) *pError = text;
    return false;
}

bool ReadAnswer(const rapidjson::Value& item, tagSimAnswer& answer, std::string* pError) {
    auto intMember = [&](const char* name, int& out) {
        if (!item.HasMember(name)) return true;
        if (!item[name].IsInt()) return Fail(pError, std::string("\"") + name + "\" is not an integer");
        out = item[name].GetInt();
        return true;
    };
    if (!intMember("return_code", answer.iReturnCode) || !intMember("error_no", answer.iErrorNo) ||
        !intMember("delay_ms", answer.iDelayMs)) {
        return false;
    }
    if (item.HasMember("error_info")) {
        if (!item["error_info"].IsString()) return Fail(pError, "\"error_info\" is not a string");
        answer.strErrorInfo.assign(item["error_info"].GetString(), item["error_info"].GetStringLength());
    }
    if (item.HasMember("silent")) {
        if (!item["silent"].IsBool()) return Fail(pError, "\"silent\" is not true or false");
        answer.bSilent = item["silent"].GetBool();
    }
    if (item.HasMember("body_text")) {
        if (!item["body_text"].IsString()) return Fail(pError, "\"body_text\" is not a string");
        answer.strBody.assign(item["body_text"].GetString(), item["body_text"].GetStringLength());
        answer.bHasBody = true;
    } else if (item.HasMember("body")) {
        answer.strBody = Compact(item["body"]);
        answer.bHasBody = true;
    } else {
        answer.bHasBody = false;
    }
    return true;
}

}  // namespace

bool CBackOfficeData::LoadText(const std::string& strJson, std::string* pError) {
    rapidjson::Document doc;
    doc.Parse(strJson.data(), strJson.size());
    if (doc.HasParseError()) {
        return Fail(pError, std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                                " at offset " + std::to_string(doc.GetErrorOffset()));
    }
    if (!doc.IsObject()) return Fail(pError, "the data set is not a JSON object");

    std::map<std::pair<std::string, std::string>, tagSimAnswer> answers;
    if (doc.HasMember("answers")) {
        if (!doc["answers"].IsArray()) return Fail(pError, "\"answers\" is not an array");
        for (const auto& item : doc["answers"].GetArray()) {
            if (!item.IsObject() || !item.HasMember("service") || !item["service"].IsString() ||
                !item.HasMember("functions") || !item["functions"].IsArray()) {
                return Fail(pError, "an answer without a \"service\" text and a \"functions\" array");
            }
            tagSimAnswer answer;
            if (!ReadAnswer(item, answer, pError)) return false;
            for (const auto& function : item["functions"].GetArray()) {
                if (!function.IsString()) return Fail(pError, "a function that is not a string");
                answers[{item["service"].GetString(), function.GetString()}] = answer;
            }
        }
    }
    tagSimOnlineCheck check;
    if (doc.HasMember("online_check")) {
        const auto& oc = doc["online_check"];
        if (!oc.IsObject()) return Fail(pError, "\"online_check\" is not an object");
        if (oc.HasMember("service") && oc["service"].IsString()) check.strService = oc["service"].GetString();
        if (oc.HasMember("function") && oc["function"].IsString()) check.strFunction = oc["function"].GetString();
        if (oc.HasMember("body")) check.strBody = Compact(oc["body"]);
    }
    m_answers.swap(answers);
    m_onlineCheck = check;
    return true;
}

bool CBackOfficeData::LoadFile(const std::string& strPath, std::string* pError) {
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return Fail(pError, "cannot open the data set " + strPath);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!LoadText(text.str(), &error)) return Fail(pError, strPath + ": " + error);
    return true;
}

std::string CBackOfficeData::DefaultPath() { return std::string(ORVO_SIM_DATA_DIR) + "/default.json"; }

bool CBackOfficeData::LoadDefault(std::string* pError) { return LoadFile(DefaultPath(), pError); }

const tagSimAnswer* CBackOfficeData::Find(const std::string& strService, const std::string& strFunction) const {
    auto it = m_answers.find({strService, strFunction});
    return it == m_answers.end() ? nullptr : &it->second;
}

}  // namespace orvo_sim
