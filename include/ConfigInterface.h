// The configuration the plug-in shares with the SDK and the host: text and
// integer entries by section and key, and address entries that publish tables.
// Texts are in the local code page. Every entry operation is serialised, and a
// text returned by GetString belongs to the store. A text that a
// configuration's GetString returns stays valid as long as the configuration
// lives; the configuration keeps one copy of each distinct text it has held, so
// its memory grows with the distinct texts, not with the writes.
//
// Addresses of published tables: SetPtrValue stores the address as a text
// entry holding its decimal digits (a full 64-bit value, sign included), and
// GetPtrValue parses that whole text back. Read an address entry only with
// GetPtrValue: GetInt of it gives at most an int's width, which is not the
// address, and GetString gives digits, not a pointer. An entry that is absent,
// "0" or not one whole decimal number reads as 0: no table.
//
// Code page: the channel's "en_entrust_prop", "en_confirm_num" and
// "en_business_num" hold the back office's text as it came (UTF-8); every
// other text the plug-in writes is in the local code page (GBK).
#ifndef ORVO_CONFIG_INTERFACE_H
#define ORVO_CONFIG_INTERFACE_H

#include <cstdint>

#include "r7sdk.h"

class CConfigInterface {
public:
    virtual ~CConfigInterface() {}
    virtual r7sdk::IR7Config* GetInnerConfig() = 0;
    virtual int AddRef() = 0;
    virtual int CallFirstOperation(std::uintptr_t arg) = 0;
    virtual int CallSecondOperation(std::uintptr_t arg) = 0;
    virtual const char* GetString(const char* section, const char* entry, const char* defaultValue) = 0;
    virtual int GetInt(const char* section, const char* entry, int defaultValue) = 0;
    virtual int SetString(const char* section, const char* entry, const char* value) = 0;
    virtual int SetInt(const char* section, const char* entry, int value) = 0;
    // An address entry; 0 when it was never written.
    virtual std::intptr_t GetPtrValue(const char* section, const char* entry) = 0;
    virtual int SetPtrValue(const char* section, const char* entry, std::intptr_t value) = 0;
};

#endif  // ORVO_CONFIG_INTERFACE_H
