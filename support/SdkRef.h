// One reference to an SDK object, given back at the end of its scope (or
// earlier with reset). A new object starts with no reference, so taking one
// adds the creator's first.
#ifndef ORVO_SUPPORT_SDK_REF_H
#define ORVO_SUPPORT_SDK_REF_H

#include <memory>

#include "r7sdk.h"

struct tagSdkRelease {
    void operator()(r7sdk::IBase* p) const { p->Release(); }
};

template <class T>
using CSdkRef = std::unique_ptr<T, tagSdkRelease>;

// Takes the creator's first reference on a new object; a null stays null.
template <class T>
CSdkRef<T> AdoptSdkRef(T* p) {
    if (p != nullptr) {
        p->AddRef();
    }
    return CSdkRef<T>(p);
}

#endif  // ORVO_SUPPORT_SDK_REF_H
