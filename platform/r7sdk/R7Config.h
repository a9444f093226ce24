// The stand-in SDK's configuration: text and integer entries by section and
// key, shared by the plug-in, the SDK's own threads and the host, so every
// operation runs under one lock.
//
// - A text entry reads with GetInt as its leading decimal integer (spaces,
//   an optional sign, digits; no digit gives 0; out of range is clamped);
//   an integer entry reads with GetString as its decimal text.
// - A text GetString hands out stays valid until its entry has been written
//   twice more (or the object is gone): each entry keeps its value and the
//   one before, so the memory is bounded by the number of entries, not by
//   the number of writes. Equal values share one text.
//   Every caller copies or consumes the text before its next call into the
//   configuration: the plug-in formats it into a log line or a request body,
//   copies it into a field or a std::string, parses it under the adapter's
//   lock (addresses) or tests its first bytes; the example host copies it
//   into a std::string; the SDK's own Connect copies or parses it at once.
//   So a write of the same entry by another thread between a caller's read
//   and its use costs nothing; only two of them could.
// - A null section or key reads as the default and is refused by a write
//   (kR7InvalidArgument); so is a null text value.
// - FirstOperation and SecondOperation are reserved: they do nothing and
//   return 0. Nothing loads or saves the store.
#ifndef ORVO_PLATFORM_R7SDK_R7CONFIG_H
#define ORVO_PLATFORM_R7SDK_R7CONFIG_H

#include <map>
#include <mutex>
#include <string>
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
    // Each text with the number of entry values (current or previous) that
    // hold it; a map node never moves, so its key's bytes stay put.
    using Texts = std::map<std::string, std::size_t>;
    struct tagEntry {
        Texts::iterator itText;
        Texts::iterator itPrevious;  // m_texts.end() before the second write
        int iValue;
    };
    using Key = std::pair<std::string, std::string>;

    int _Store_locked(const char* section, const char* entry, const std::string& text, int value);
    void _Drop_locked(Texts::iterator it);

    std::mutex m_mutex;
    Texts m_texts;
    std::map<Key, tagEntry> m_entries;
};

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7CONFIG_H
