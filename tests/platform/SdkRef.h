// Holds one reference to an SDK object for a test and gives it back at the
// end of the scope.
#ifndef ORVO_TESTS_PLATFORM_SDKREF_H
#define ORVO_TESTS_PLATFORM_SDKREF_H

#include <memory>

#include "r7sdk.h"

namespace orvo_test {

struct SdkRelease {
    void operator()(r7sdk::IBase* p) const {
        if (p != nullptr) {
            p->Release();
        }
    }
};

template <class T>
using SdkRef = std::unique_ptr<T, SdkRelease>;

// Takes the creator's first reference on a new object.
template <class T>
SdkRef<T> Adopt(T* p) {
    if (p != nullptr) {
        p->AddRef();
    }
    return SdkRef<T>(p);
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_PLATFORM_SDKREF_H
