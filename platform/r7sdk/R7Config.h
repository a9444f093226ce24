// The stand-in SDK's configuration: text and integer entries by section and
// key, shared by the plug-in, the SDK's own threads and the host, so every
// operation runs under one lock.
//
// - A text entry reads with GetInt as its leading decimal integer (spaces,
//   an optional sign, digits; no digit gives 0; out of range is clamped);
//   an integer entry reads with GetString as its decimal text.
// - Every text GetString hands out stays valid for the object's whole life,
//   even after its entry is rewritten: callers read it after their own lock
//   is gone. Each distinct value ever stored is kept once, so the memory is
//   bounded by the distinct values, not by the number of writes.
// - A null section or key reads as the default and is refused by a write
//   (kR7InvalidArgument); so is a null text value.
// - FirstOperation and SecondOperation are reserved: they do nothing and
//   return 0. Nothing loads or saves the store.
#ifndef ORVO_PLATFORM_R7SDK_R7CONFIG_H
#define ORVO_PLATFORM_R7SDK_R7CONFIG_H

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "R7Object.h"
#include "r7sdk.h"

namespace r7sdk {

class CR7Config : public CR7Object<IR7Config> {
public:
    CR7Config() = default;

    int FirstOperation(std::uintptr_t arg) override;
    int SecondOperation(std::uintptr_t arg) override;
    const char* GetString(const char* section, const char* entry, const char* defaultValue) override;
    int GetInt(const char* section, const char* entry, int defaultValue) override;
    int SetString(const char* section, const char* entry, const char* value) override;
    int SetInt(const char* section, const char* entry, int value) override;

    // The leading decimal integer of a text, as GetInt reads a text entry.
    static int LeadingInt(const char* szText);

private:
    struct tagEntry {
        const std::string* pText;  // interned, never freed before the object
        int iValue;
    };
    using Key = std::pair<std::string, std::string>;

    int _Store_locked(const char* section, const char* entry, const std::string& text, int value);

    std::mutex m_mutex;
    std::set<std::string> m_texts;
    std::map<Key, tagEntry> m_entries;
};

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7CONFIG_H
