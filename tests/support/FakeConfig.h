// The work object's configuration as a fake that behaves like the SDK's
// store (text reads as int by its leading digits, int reads as decimal
// text) and records every read and write in order. Header-only: the fuzz
// targets take it too.
#ifndef ORVO_TESTS_SUPPORT_FAKE_CONFIG_H
#define ORVO_TESTS_SUPPORT_FAKE_CONFIG_H

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ConfigInterface.h"

namespace orvo_test {

class CFakeConfig : public CConfigInterface {
public:
    struct Write {
        std::string section;
        std::string key;
        std::string value;  // decimal text for int and address writes
        char kind;          // 's' text, 'i' int, 'p' address
        bool operator==(const Write& o) const {
            return section == o.section && key == o.key && value == o.value && kind == o.kind;
        }
    };

    r7sdk::IR7Config* GetInnerConfig() override { return nullptr; }
    int AddRef() override { return 1; }
    int CallFirstOperation(std::uintptr_t) override { return 0; }
    int CallSecondOperation(std::uintptr_t) override { return 0; }

    const char* GetString(const char* section, const char* entry, const char* defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reads.push_back(entry);
        if (m_nullKeys.count(entry) != 0) {
            return nullptr;
        }
        auto it = m_entries.find(KeyT(section, entry));
        if (it == m_entries.end()) {
            return defaultValue;
        }
        // The store keeps its texts alive; so does the double.
        m_held.push_back(it->second.text);
        return m_held.back().c_str();
    }
    int GetInt(const char* section, const char* entry, int defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reads.push_back(entry);
        auto it = m_entries.find(KeyT(section, entry));
        if (it == m_entries.end()) {
            return defaultValue;
        }
        return std::atoi(it->second.text.c_str());
    }
    int SetString(const char* section, const char* entry, const char* value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[KeyT(section, entry)] = Entry{value, false};
        m_writes.push_back(Write{section, entry, value, 's'});
        return 0;
    }
    int SetInt(const char* section, const char* entry, int value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[KeyT(section, entry)] = Entry{std::to_string(value), true};
        m_writes.push_back(Write{section, entry, std::to_string(value), 'i'});
        return 0;
    }
    std::intptr_t GetPtrValue(const char* section, const char* entry) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_ptrs.find(KeyT(section, entry));
        return it == m_ptrs.end() ? 0 : it->second;
    }
    int SetPtrValue(const char* section, const char* entry, std::intptr_t value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ptrs[KeyT(section, entry)] = value;
        m_writes.push_back(Write{section, entry, std::to_string(value), 'p'});
        return 0;
    }

    // Test side.
    void Put(const std::string& section, const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[KeyT(section, key)] = Entry{value, false};
    }
    void PutInt(const std::string& section, const std::string& key, int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[KeyT(section, key)] = Entry{std::to_string(value), true};
    }
    void AnswerNullFor(const std::string& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nullKeys.insert(key);
    }
    bool Has(const std::string& section, const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.count(KeyT(section, key)) != 0;
    }
    // The text of an entry; "<absent>" when there is none.
    std::string Text(const std::string& section, const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(KeyT(section, key));
        return it == m_entries.end() ? std::string("<absent>") : it->second.text;
    }
    bool IsInt(const std::string& section, const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(KeyT(section, key));
        return it != m_entries.end() && it->second.isInt;
    }
    bool HasPtr(const std::string& section, const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ptrs.count(KeyT(section, key)) != 0;
    }
    std::vector<Write> Writes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    // Keys of the writes, in order.
    std::vector<std::string> WrittenKeys() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> keys;
        for (const Write& w : m_writes) keys.push_back(w.key);
        return keys;
    }
    std::vector<std::string> Reads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads;
    }
    bool WasRead(const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& k : m_reads) {
            if (k == key) return true;
        }
        return false;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.clear();
        m_reads.clear();
    }

private:
    struct Entry {
        std::string text;
        bool isInt;
    };
    using KeyT = std::pair<std::string, std::string>;

    mutable std::mutex m_mutex;
    std::map<KeyT, Entry> m_entries;
    std::map<KeyT, std::intptr_t> m_ptrs;
    std::vector<Write> m_writes;
    std::vector<std::string> m_reads;
    std::set<std::string> m_nullKeys;
    std::deque<std::string> m_held;  // a deque keeps earlier texts in place
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_FAKE_CONFIG_H
