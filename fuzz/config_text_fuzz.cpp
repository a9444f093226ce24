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
#include "tests/support/FakeConfig.h"

using orvo_fuzz::Check;

namespace {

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
    orvo_test::CFakeConfig config;
    int iResult = pObj->ParseConfigText("ch", pText, &config);
    std::vector<std::pair<std::string, std::string>> expected;
    int iExpected = Model(std::string(pText), expected);
    delete[] pText;
    Check(iResult == iExpected);
    std::vector<std::pair<std::string, std::string>> stored;
    for (const orvo_test::CFakeConfig::Write& w : config.Writes()) {
        Check(w.section == "ch" && w.kind == 's');
        stored.emplace_back(w.key, w.value);
    }
    Check(stored == expected);
    return 0;
}
