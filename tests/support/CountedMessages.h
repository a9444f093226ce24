// A message factory for the start-up requests that counts the messages the
// plug-in makes and still holds. Messages themselves are the SDK's own, so
// packing and loading are the real ones.
#ifndef ORVO_TESTS_SUPPORT_COUNTED_MESSAGES_H
#define ORVO_TESTS_SUPPORT_COUNTED_MESSAGES_H

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "r7sdk.h"
#include "support/SdkFactory.h"
#include "tests/support/ScriptedConnection.h"

namespace orvo_test {

// Wraps the SDK's messages to count the references the plug-in holds, and
// can refuse to make one.
class CountedMessages {
public:
    // The factory takes a plain function pointer, so Make has no object passed to it and finds the
    // counters through this single instance.
    static CountedMessages& Instance() {
        static CountedMessages self;
        return self;
    }
    // Starts the counts afresh and swaps one function of the default factory, leaving the rest as
    // it was. Pair it with Uninstall, which puts back the factory saved here.
    void Install() {
        // Messages from an earlier test must be released by now, or their late Release calls would
        // take the count below zero.
        m_live = 0;
        m_made = 0;
        m_failNext = false;
        m_lastFunctionArg.clear();
        tagSdkFactory f = DefaultSdkFactory();
        f.pfnNewMessage = &Make;
        m_previous = SetSdkFactory(f);
    }
    void Uninstall() { SetSdkFactory(m_previous); }
    void FailNext() { m_failNext = true; }
    // Counts references, not messages: two AddRef calls and one Release on the same message leave
    // 1. It is back at 0 once every AddRef has had its Release.
    int Live() const { return m_live; }
    int Made() const { return m_made; }
    std::string LastFunctionArg() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastFunctionArg;
    }

private:
    class Tracked;
    static r7sdk::IR7Message* Make(int flags, const char* szFunction, int type);

    std::atomic<int> m_live{0};
    std::atomic<int> m_made{0};
    std::atomic<bool> m_failNext{false};
    // Guards the text alone, since the counters are atomic; mutable so that the const getter can
    // lock it.
    mutable std::mutex m_mutex;
    std::string m_lastFunctionArg;
    tagSdkFactory m_previous{};
};

// Forwards the message calls to the SDK's message but keeps its own reference count. It holds one
// reference to the inner message for its whole life, however many the plug-in takes.
class CountedMessages::Tracked : public r7sdk::IR7Message {
public:
    explicit Tracked(r7sdk::IR7Message* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~Tracked() override { m_inner->Release(); }
    int QueryInterface(std::uintptr_t a, std::uintptr_t b) override { return m_inner->QueryInterface(a, b); }
    int AddRef() override {
        ++CountedMessages::Instance().m_live;
        return ++m_refs;
    }
    int Release() override {
        --CountedMessages::Instance().m_live;
        // The count is copied first because m_refs no longer exists after the delete.
        const int n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    int SetFunction(const char* s) override { return m_inner->SetFunction(s); }
    const char* GetFunction() override { return m_inner->GetFunction(); }
    int SetBody(const void* d, int l, int a3, int a4, int a5) override { return m_inner->SetBody(d, l, a3, a4, a5); }
    const char* GetBody(int* pLen) override { return m_inner->GetBody(pLen); }
    int GetMessageType() override { return m_inner->GetMessageType(); }
    int SetService(const char* s) override { return m_inner->SetService(s); }
    const char* GetService() override { return m_inner->GetService(); }
    const char* GetTraceId() override { return m_inner->GetTraceId(); }
    int GetErrorNo() override { return m_inner->GetErrorNo(); }
    const char* GetErrorInfo() override { return m_inner->GetErrorInfo(); }
    int GetReturnCode() override { return m_inner->GetReturnCode(); }
    int SetBuffer(const void* d, int l) override { return m_inner->SetBuffer(d, l); }
    const void* GetBuffer(int* pLen) override { return m_inner->GetBuffer(pLen); }
    void Reset() override { m_inner->Reset(); }
    int GetHeaderInt(int tag) override { return m_inner->GetHeaderInt(tag); }
    const char* GetPartition() override { return m_inner->GetPartition(); }
    int SetMessageType(int t) override { return m_inner->SetMessageType(t); }
    int SetTraceId(const char* s) override { return m_inner->SetTraceId(s); }
    int SetPartition(const char* s) override { return m_inner->SetPartition(s); }
    int SetHeaderInt(int tag, int v) override { return m_inner->SetHeaderInt(tag, v); }
    int SetReturnCode(int c) override { return m_inner->SetReturnCode(c); }
    int SetErrorNo(int e) override { return m_inner->SetErrorNo(e); }
    int SetErrorInfo(const char* s) override { return m_inner->SetErrorInfo(s); }

private:
    r7sdk::IR7Message* m_inner;
    // Starts at 0, so a new message belongs to nobody until its first AddRef, and Live does not
    // yet include it.
    int m_refs = 0;
};

inline r7sdk::IR7Message* CountedMessages::Make(int flags, const char* szFunction, int type) {
    CountedMessages& self = Instance();
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        // Noted before the refusal below, so a failed call leaves its argument too; the marker
        // tells null from an empty name.
        self.m_lastFunctionArg = szFunction != nullptr ? szFunction : "<null>";
    }
    // Reading and clearing in one step makes exactly one call fail, even with several threads.
    if (self.m_failNext.exchange(false)) {
        return nullptr;
    }
    r7sdk::IR7Message* inner = NewMessage(flags, szFunction, type);
    if (inner == nullptr) return nullptr;
    // Reached just for messages that exist, so refused ones are not counted as made.
    ++self.m_made;
    return new Tracked(inner);
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_COUNTED_MESSAGES_H
