// The host object given to Start. The plug-in calls only its seventeenth
// entry, GetFunctionTable, and from the table only the seventh function,
// which sets the subsystem online: the example host shows it, counts it and
// says yes (0).
#ifndef ORVO_HOST_HOST_OBJECT_H
#define ORVO_HOST_HOST_OBJECT_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "HostInterface.h"

namespace orvo_host {

class CExampleHost final : public CHostInterface {
public:
    CExampleHost();
    ~CExampleHost();
    CExampleHost(const CExampleHost&) = delete;
    CExampleHost& operator=(const CExampleHost&) = delete;

    // The entries a real host fills; the plug-in does not call them.
    void HostEntry01() override { Unexpected(1); }
    void HostEntry02() override { Unexpected(2); }
    void HostEntry03() override { Unexpected(3); }
    void HostEntry04() override { Unexpected(4); }
    void HostEntry05() override { Unexpected(5); }
    void HostEntry06() override { Unexpected(6); }
    void HostEntry07() override { Unexpected(7); }
    void HostEntry08() override { Unexpected(8); }
    void HostEntry09() override { Unexpected(9); }
    void HostEntry10() override { Unexpected(10); }
    void HostEntry11() override { Unexpected(11); }
    void HostEntry12() override { Unexpected(12); }
    void HostEntry13() override { Unexpected(13); }
    void HostEntry14() override { Unexpected(14); }
    void HostEntry15() override { Unexpected(15); }
    void HostEntry16() override { Unexpected(16); }
    tagHostFunctions* GetFunctionTable() override;

    int OnlineCount() const;
    int FunctionTableRequests() const;
    // Waits until the subsystem was set online more than iSeen times.
    bool WaitForOnline(int iSeen, std::chrono::milliseconds timeout) const;

private:
    static int SetSubsystemOnline(int iOnline);
    void Unexpected(int iEntry);

    tagHostFunctions m_functions;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    int m_iOnline = 0;
    int m_iTableRequests = 0;
};

}  // namespace orvo_host

#endif  // ORVO_HOST_HOST_OBJECT_H
