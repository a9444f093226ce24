// ParseConfigText over any text, against a model of its state machine: the
// same pairs stored in the same order, the same result, nothing read past
// the text's NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FuzzWorkObject.h"

using orvo_fuzz::Check;

namespace {

// Records the stores; reads are never made by the parser.
class RecordingConfig : public CConfigInterface {
public:
    r7sdk::IR7Config* GetInnerConfig() override { return nullptr; }
    int AddRef() override { return 1; }
    int CallFirstOperation(std::uintptr_t) override { return 0; }
    int CallSecondOperation(std::uintptr_t) override { return 0; }
    const char* GetString(const char*, const char*, const char* szDefault) override { return szDefault; }
    int GetInt(const char*, const char*, int iDefault) override { return iDefault; }
    int SetString(const char* szSection, const char* szKey, const char* szValue) override {
        Check(std::strcmp(szSection, "ch") == 0);
        pairs.emplace_back(szKey, szValue);
        return 0;
    }
    int SetInt(const char*, const char*, int) override { return 0; }
    std::intptr_t GetPtrValue(const char*, const char*) override { return 0; }
    int SetPtrValue(const char*, const char*, std::intptr_t) override { return 0; }

    std::vector<std::pair<std::string, std::string>> pairs;
};

int Model(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string key, value;
    bool bValue = false;
    for (char c : text) {
        if (!bValue) {
            if (c == '=') {
                bValue = true;
                value.clear();
            } else if (c == ';') {
                pairs.emplace_back(key, "");
                key.clear();
            } else {
                key.push_back(c);
                if (key.size() > 255) return -2;
            }
        } else if (c == ';') {
            pairs.emplace_back(key, value);
            key.clear();
            value.clear();
            bValue = false;
        } else {
            value.push_back(c);
            if (value.size() > 2047) return -3;
        }
    }
    if (bValue && !key.empty()) {
        pairs.emplace_back(key, value);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CAccessOrvoImpl* pObj = new CAccessOrvoImpl();
    // An exact copy with its NUL: any read past it is an over-read.
    char* pText = new char[size + 1];
    std::memcpy(pText, data, size);
    pText[size] = '\0';
    RecordingConfig config;
    int iResult = pObj->ParseConfigText("ch", pText, &config);
    std::vector<std::pair<std::string, std::string>> expected;
    int iExpected = Model(std::string(pText), expected);
    delete[] pText;
    Check(iResult == iExpected);
    Check(config.pairs == expected);
    return 0;
}
