// The stand-in SDK's configuration: text and integer entries by section and
// key, shared by the plug-in, the SDK's own threads and the host, so every
// operation runs under one lock.
//
// - A text entry reads with GetInt as its leading decimal integer (spaces,
//   an optional sign, digits; no digit gives 0; out of range is clamped);
//   an integer entry reads with GetString as its decimal text.
// - A text that a configuration's GetString returns stays valid as long as the
//   configuration lives; the configuration keeps one copy of each distinct
//   text it has held, so its memory grows with the distinct texts, not with
//   the writes.
//   Equal texts, of any entries, are one copy. An integer written with
//   SetInt stays an integer and gets its decimal text, held the same way,
//   only when it is read as text. Nothing held is freed before the object
//   goes: a host or an SDK thread may still read it.
// - A null section or key reads as the default and is refused by a write
//   (kR7InvalidArgument); so is a null text value.
// - FirstOperation and SecondOperation are reserved: they do nothing and
//   return 0. Nothing loads or saves the store.
#ifndef ORVO_PLATFORM_R7SDK_R7CONFIG_H
#define ORVO_PLATFORM_R7SDK_R7CONFIG_H

#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "R7Object.h"
#include "r7sdk.h"

namespace r7sdk {

class CR7Config : public CR7Object<IR7Config> {
public:
    CR7Config() = default;

    // kR7QueryTextsHeld reads how many distinct texts are held now.
    int QueryInterface(std::uintptr_t iid, std::uintptr_t ppv) override;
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
        const char* szText;  // held; null for an integer not yet read as text
        int iValue;
    };
    using Key = std::pair<std::string, std::string>;

    // The held copy of a text, made on its first use.
    const char* _Hold_locked(const char* szText);

    std::mutex m_mutex;
    // Nodes never move, not even on a rehash, so a held text's bytes stay put.
    std::unordered_set<std::string> m_texts;
    std::map<Key, tagEntry> m_entries;
};

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7CONFIG_H
