// What the start-up tests share beyond tests/support: the lock on the file
// beside the executable and the log going to the recording host.
#ifndef ORVO_TESTS_STARTUP_STARTUP_TEST_SUPPORT_H
#define ORVO_TESTS_STARTUP_STARTUP_TEST_SUPPORT_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ConfigInterface.h"
#include "PublishedRecords.h"
#include "core/AccessOrvoImpl.h"
#include "support/Gbk.h"
#include "support/HostCalls.h"
#include "support/RecordingHost.h"
#include "support/TransParamFile.h"
#include "tests/support/FakeConfig.h"
#include "tests/support/ImplProbe.h"

namespace orvo_test {

// Held by every test that places, removes or expects to miss the file beside
// this executable: ctest runs the cases as parallel processes.
class ExeDirFileLock {
public:
    ExeDirFileLock() : m_fd(::open((ExecutableDir() + "/StartOfferBat.lock").c_str(), O_CREAT | O_RDWR, 0644)) {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~ExeDirFileLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    ExeDirFileLock(const ExeDirFileLock&) = delete;
    ExeDirFileLock& operator=(const ExeDirFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Routes the plug-in's log to the recording host, emptied first.
inline void InstallRecordingLog() {
    RecordingHost::Instance().Clear();
    g_pfnLog.store(RecordingHost::Instance().Callbacks()->pfnLog);
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_STARTUP_STARTUP_TEST_SUPPORT_H
