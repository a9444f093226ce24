// The key=value;key=value texts of the offer parameters, stored pair by pair
// as text entries of one section. The scan is byte-wise: ';' and '=' never
// occur inside a GBK double-byte character. Nothing is trimmed; keys and
// values are stored exactly as they stand between the separators.
#include <cstring>

#include "core/AccessOrvoImpl.h"
#include "support/HostCalls.h"

namespace {

constexpr size_t kMaxKeyLen = 255;
constexpr size_t kMaxValueLen = 2047;

}  // namespace

int CAccessOrvoImpl::ParseConfigText(const char* pSection, const char* pData, CConfigInterface* pConfig) {
    if (pSection == nullptr || pData == nullptr || pConfig == nullptr) {
        HostLog(LOG_LEVEL_ERROR, "解析配置错误，输入参数错误 pSection[0x%x] pData[0x%x] pConfig[0x%x] !",
                PtrLogArg(pSection), PtrLogArg(pData), PtrLogArg(pConfig));
        return -1;
    }

    char szKey[kMaxKeyLen + 1] = {0};
    char szValue[kMaxValueLen + 1] = {0};
    size_t nKey = 0;
    size_t nValue = 0;
    bool bInValue = false;

    auto store = [&]() {
        szKey[nKey] = '\0';
        szValue[nValue] = '\0';
        pConfig->SetString(pSection, szKey, szValue);
        nKey = 0;
        nValue = 0;
    };

    const size_t nLen = std::strlen(pData);
    for (size_t i = 0; i < nLen; ++i) {
        const char c = pData[i];
        if (!bInValue) {
            if (c == '=') {
                nValue = 0;
                bInValue = true;
            } else if (c == ';') {
                nValue = 0;
                store();
            } else {
                if (nKey >= kMaxKeyLen) {
                    HostLog(LOG_LEVEL_ERROR, "解析key错误，缓存溢出，返回值:-2 !");
                    return -2;
                }
                szKey[nKey++] = c;
            }
        } else {
            if (c == ';') {
                store();
                bInValue = false;
            } else {
                if (nValue >= kMaxValueLen) {
                    HostLog(LOG_LEVEL_ERROR, "解析value错误，缓存溢出，返回值:-3 !");
                    return -3;
                }
                szValue[nValue++] = c;
            }
        }
    }

    // A pending value completes its pair as a ';' would; a key that was
    // never ended by '=' or ';' is dropped.
    if (bInValue && nKey > 0) {
        store();
    }
    return 0;
}
