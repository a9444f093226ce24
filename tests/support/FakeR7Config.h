// The SDK's configuration object as a fake: an in-memory store that behaves
// as the SDK's (texts live as long as the store, an integer entry reads back
// as its decimal text and a text as its leading integer), records every
// write in order and counts how many calls are inside it at once.
#ifndef ORVO_TESTS_SUPPORT_FAKE_R7_CONFIG_H
#define ORVO_TESTS_SUPPORT_FAKE_R7_CONFIG_H

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "r7sdk.h"

namespace orvo_test {

struct ConfigWrite {
    std::string section;
    std::string key;
    std::string value;  // integers as their decimal text, prefixed with "int:"
    bool operator==(const ConfigWrite& o) const { return section == o.section && key == o.key && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const ConfigWrite& w) {
    return os << "[" << w.section << "] " << w.key << "=" << w.value;
}

class CFakeR7Config : public r7sdk::IR7Config {
public:
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return -1; }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    int FirstOperation(std::uintptr_t) override { return 0; }
    int SecondOperation(std::uintptr_t) override { return 0; }

    const char* GetString(const char* section, const char* entry, const char* defaultValue) override {
        Inside inside(*this);
        auto it = m_entries.find(Key(section, entry));
        if (it == m_entries.end()) {
            return defaultValue;
        }
        // Texts handed out stay valid for the store's life.
        m_handedOut.push_back(it->second);
        return m_handedOut.back().c_str();
    }
    int GetInt(const char* section, const char* entry, int defaultValue) override {
        Inside inside(*this);
        auto it = m_entries.find(Key(section, entry));
        return it == m_entries.end() ? defaultValue : std::atoi(it->second.c_str());
    }
    int SetString(const char* section, const char* entry, const char* value) override {
        Inside inside(*this);
        m_entries[Key(section, entry)] = value;
        m_writes.push_back(ConfigWrite{section, entry, value});
        return 0;
    }
    int SetInt(const char* section, const char* entry, int value) override {
        Inside inside(*this);
        m_entries[Key(section, entry)] = std::to_string(value);
        m_writes.push_back(ConfigWrite{section, entry, "int:" + std::to_string(value)});
        return 0;
    }

    bool Has(const std::string& section, const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.count(Key(section.c_str(), entry.c_str())) > 0;
    }
    // The text of an entry; "<absent>" when there is none.
    std::string Value(const std::string& section, const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(Key(section.c_str(), entry.c_str()));
        return it == m_entries.end() ? std::string("<absent>") : it->second;
    }
    std::vector<ConfigWrite> Writes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    void ClearWrites() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.clear();
    }
    // The most calls that were inside the store at one time: 1 unless its
    // user let calls overlap.
    int MostInsideAtOnce() const { return m_nMostInside; }

    std::atomic<int> refs{0};

private:
    // Counts the call in before it takes the store's own lock, so calls
    // that overlap show even though the store keeps itself consistent.
    class Inside {
    public:
        explicit Inside(CFakeR7Config& c) : m_config(c) {
            const int now = ++m_config.m_nInside;
            int most = m_config.m_nMostInside.load();
            while (now > most && !m_config.m_nMostInside.compare_exchange_weak(most, now)) {
            }
            std::this_thread::yield();
            m_config.m_mutex.lock();
        }
        ~Inside() {
            m_config.m_mutex.unlock();
            --m_config.m_nInside;
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        CFakeR7Config& m_config;
    };
    static std::pair<std::string, std::string> Key(const char* s, const char* e) { return {s, e}; }

    std::mutex m_mutex;
    std::atomic<int> m_nInside{0};
    std::atomic<int> m_nMostInside{0};
    std::map<std::pair<std::string, std::string>, std::string> m_entries;
    std::vector<ConfigWrite> m_writes;
    std::list<std::string> m_handedOut;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_FAKE_R7_CONFIG_H
