// The reference counting every SDK object shares: a new object starts with no
// reference, AddRef and Release are atomic and return the new count, and the
// object deletes itself when Release brings the count back to 0. A Release
// on an object that holds no reference changes nothing (it returns 0), so a
// stray extra Release cannot delete an object twice.
#ifndef ORVO_PLATFORM_R7SDK_R7OBJECT_H
#define ORVO_PLATFORM_R7SDK_R7OBJECT_H

#include <atomic>
#include <cstdint>

#include "R7Result.h"

namespace r7sdk {

template <class TInterface>
class CR7Object : public TInterface {
public:
    CR7Object(const CR7Object&) = delete;
    CR7Object& operator=(const CR7Object&) = delete;

    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return kR7NotSupported; }

    int AddRef() override { return m_iRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

    int Release() override {
        int iRefs = m_iRefs.load(std::memory_order_relaxed);
        while (iRefs > 0 && !_TakeOne(iRefs)) {
        }
        if (iRefs <= 0) {
            return 0;
        }
        if (iRefs == 1) {
            delete this;
            return 0;
        }
        return iRefs - 1;
    }

protected:
    CR7Object() = default;
    ~CR7Object() override = default;

private:
    // Counts down from iRefs; on a race iRefs is reloaded and false returned.
    bool _TakeOne(int& iRefs) {
        return m_iRefs.compare_exchange_weak(iRefs, iRefs - 1, std::memory_order_acq_rel, std::memory_order_relaxed);
    }

    std::atomic<int> m_iRefs{0};
};

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7OBJECT_H
