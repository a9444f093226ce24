// The event sink of one SDK connection.
//
// The SDK calls it on its own threads at any time between SetCallback and the
// release of the connection. It logs connection events, turns a close into a
// reconnect request for its connection's reconnect thread, and hands every
// arriving message to the trace and then to the host. It keeps no state of
// its own beyond its index and owner, so it needs no lock; its lifetime
// belongs to the work object, not to the SDK's reference counting.
#ifndef ORVO_CORE_ORVO_CALLBACK_H
#define ORVO_CORE_ORVO_CALLBACK_H

#include <cstdint>

#include "r7sdk.h"

class CAccessOrvoImpl;

class COrvoCallback : public r7sdk::IR7Callback {
public:
    COrvoCallback(int iIndex, CAccessOrvoImpl* pOwner);
    ~COrvoCallback() override;
    COrvoCallback(const COrvoCallback&) = delete;
    COrvoCallback& operator=(const COrvoCallback&) = delete;

    // Count nothing and always answer 0.
    int QueryInterface(std::uintptr_t iid, std::uintptr_t ppv) override;
    int AddRef() override;
    int Release() override;

    void OnConnect(std::uintptr_t arg) override;
    void OnSafeConnect(std::uintptr_t arg) override;
    void OnRegister(std::uintptr_t arg) override;
    void OnClose(std::uintptr_t arg) override;
    void OnOtherEvent(std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4) override;
    void OnReceived(std::uintptr_t a1, std::uintptr_t a2, const void* data, int len) override;

    int GetIndex() const { return m_iIndex; }

private:
    const int m_iIndex;
    CAccessOrvoImpl* const m_pOwner;
};

#endif  // ORVO_CORE_ORVO_CALLBACK_H
