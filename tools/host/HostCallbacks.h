// The host's callback table given to Init. The plug-in keeps these three
// functions process-wide and calls them from any of its threads:
// - log: one line, formatted here, converted from GBK and shown with its level;
// - trace: one trace line (or raw bytes), shown as it came;
// - deliver: a message from a connection or a packed sign command, handed to
//   the delivery sink installed at the time (dropped, with a line, if none).
#ifndef ORVO_HOST_HOST_CALLBACKS_H
#define ORVO_HOST_HOST_CALLBACKS_H

#include <string>

#include "HostInterface.h"

namespace orvo_host {

class IDeliverySink {
public:
    virtual ~IDeliverySink() = default;
    // Called on the plug-in's or the SDK's thread; the bytes are only valid
    // for the call.
    virtual void OnDelivered(const void* lpData, int iLen) = 0;
};

const tagHostCallbacks* HostCallbackTable();

// The sink must outlive every delivery: install it before Init, clear it
// (null) after the connections are gone.
void SetDeliverySink(IDeliverySink* pSink);

// The name the host shows for a log level.
std::string LogLevelName(int iLevel);

}  // namespace orvo_host

#endif  // ORVO_HOST_HOST_CALLBACKS_H
