// The lock on the file beside the executable, held by every test that
// places, removes or expects to miss it: ctest runs the cases as parallel
// processes.
#ifndef ORVO_TESTS_SUPPORT_EXE_DIR_FILE_LOCK_H
#define ORVO_TESTS_SUPPORT_EXE_DIR_FILE_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/TransParamFile.h"

namespace orvo_test {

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

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_EXE_DIR_FILE_LOCK_H
