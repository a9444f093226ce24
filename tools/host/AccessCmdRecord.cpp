#include "tools/host/AccessCmdRecord.h"

#include <cstdint>
#include <cstring>

#include "tools/host/TextCodec.h"

namespace orvo_host {

const tagCmdField kFieldServers = {"servers", 0x405, 0x448 - 0x405, true};
const tagCmdField kFieldOpBranchNo = {"op_branch_no", 0x450, 16, true};
const tagCmdField kFieldOperatorNo = {"operator_no", 0x460, 16, true};
const tagCmdField kFieldOpPassword = {"op_password", 0x470, 16, false};
const tagCmdField kFieldOpStation = {"op_station", 0x480, 16, false};
const tagCmdText kCmdTexts[5] = {{&kFieldServers, &tagChannelSettings::szServers},
                                 {&kFieldOpBranchNo, &tagChannelSettings::szOpBranchNo},
                                 {&kFieldOperatorNo, &tagChannelSettings::szOperatorNo},
                                 {&kFieldOpPassword, &tagChannelSettings::szOpPassword},
                                 {&kFieldOpStation, &tagChannelSettings::szOpStation}};

static_assert(sizeof(tagAccessCmd) == kAccessCmdSize, "the record is 0x5a0 bytes");

namespace {

unsigned char* Bytes(tagAccessCmd* pCmd) { return reinterpret_cast<unsigned char*>(pCmd); }
const unsigned char* Bytes(const tagAccessCmd* pCmd) { return reinterpret_cast<const unsigned char*>(pCmd); }

}  // namespace

void WriteCmdInt(tagAccessCmd* pCmd, size_t iOffset, int iValue) {
    uint32_t v = static_cast<uint32_t>(iValue);
    unsigned char* p = Bytes(pCmd) + iOffset;
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

int ReadCmdInt(const tagAccessCmd* pCmd, size_t iOffset) {
    const unsigned char* p = Bytes(pCmd) + iOffset;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return static_cast<int>(v);
}

bool WriteCmdText(tagAccessCmd* pCmd, const tagCmdField& field, const std::string& gbk) {
    size_t iMax = field.bNulRequired ? field.iWidth - 1 : field.iWidth;
    if (gbk.size() > iMax || gbk.find('\0') != std::string::npos) {
        return false;
    }
    unsigned char* p = Bytes(pCmd) + field.iOffset;
    std::memset(p, 0, field.iWidth);
    std::memcpy(p, gbk.data(), gbk.size());
    return true;
}

bool ToCmdText(const tagCmdField& field, const std::string& utf8, std::string* pGbk, std::string* pFault) {
    if (!Utf8ToGbk(utf8, pGbk)) {
        *pFault = "holds a character that the local code page (GBK) cannot carry";
        return false;
    }
    size_t iMax = field.bNulRequired ? field.iWidth - 1 : field.iWidth;
    if (pGbk->size() > iMax) {
        *pFault = "is " + std::to_string(pGbk->size()) + " bytes in the local code page; the record holds at most " +
                  std::to_string(iMax);
        return false;
    }
    return true;
}

bool FillAccessCmd(const tagChannelSettings& settings, tagAccessCmd* pCmd, std::string* pError) {
    std::memset(pCmd, 0, sizeof(*pCmd));
    for (const tagCmdText& t : kCmdTexts) {
        std::string gbk;
        std::string fault;
        if (!ToCmdText(*t.pField, settings.*t.pValue, &gbk, &fault) || !WriteCmdText(pCmd, *t.pField, gbk)) {
            if (fault.empty()) fault = "holds a NUL byte";
            *pError = std::string(t.pField->szName) + " " + fault;
            std::memset(pCmd, 0, sizeof(*pCmd));
            return false;
        }
    }
    WriteCmdInt(pCmd, kOffsetInitDate, settings.iInitDate);
    WriteCmdInt(pCmd, kOffsetProductType, settings.iProductType);
    WriteCmdInt(pCmd, kOffsetLoadModel, settings.iLoadModel);
    return true;
}

}  // namespace orvo_host
