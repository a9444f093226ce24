// Fills the plug-in's parameter and command record from the channel
// settings, field by field at the record's byte offsets, texts in the local
// code page. A value that does not fit its field is refused rather than cut:
// a cut server list or password would fail later with a far less clear error.
#ifndef ORVO_HOST_ACCESS_CMD_RECORD_H
#define ORVO_HOST_ACCESS_CMD_RECORD_H

#include <cstddef>
#include <string>

#include "HostInterface.h"
#include "tools/host/ChannelFile.h"

namespace orvo_host {

// Byte offsets and widths of the fields the plug-in reads.
struct tagCmdField {
    const char* szName;  // the channel-file key, for errors
    size_t iOffset;
    size_t iWidth;
    bool bNulRequired;  // a text that must keep its NUL within the field
};

extern const tagCmdField kFieldServers;
extern const tagCmdField kFieldOpBranchNo;
extern const tagCmdField kFieldOperatorNo;
extern const tagCmdField kFieldOpPassword;
extern const tagCmdField kFieldOpStation;
// The text fields with the settings they are filled from, in record order.
struct tagCmdText {
    const tagCmdField* pField;
    std::string tagChannelSettings::*pValue;
};
extern const tagCmdText kCmdTexts[5];
constexpr size_t kOffsetCmdCode = 0x448;
constexpr size_t kOffsetInitDate = 0x44c;
constexpr size_t kOffsetProductType = 0x598;
constexpr size_t kOffsetLoadModel = 0x59c;
constexpr size_t kAccessCmdSize = 0x5a0;

// Zeroes the record and writes every field from the settings. On a text that
// does not convert or does not fit, names the key and leaves the record zeroed.
bool FillAccessCmd(const tagChannelSettings& settings, tagAccessCmd* pCmd, std::string* pError);

// Writes a 32-bit little-endian integer at the offset.
void WriteCmdInt(tagAccessCmd* pCmd, size_t iOffset, int iValue);
int ReadCmdInt(const tagAccessCmd* pCmd, size_t iOffset);

// Converts a text for the field. False when it does not convert or does not
// fit, with the fault worded to follow the key's name.
bool ToCmdText(const tagCmdField& field, const std::string& utf8, std::string* pGbk, std::string* pFault);

// Writes a local-code-page text into a field; false when it does not fit.
bool WriteCmdText(tagAccessCmd* pCmd, const tagCmdField& field, const std::string& gbk);

}  // namespace orvo_host

#endif  // ORVO_HOST_ACCESS_CMD_RECORD_H
