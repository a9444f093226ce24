// Stand-in for the maker's operating-system base library: a thread mutex and
// its scoped lock. Not recursive.
#ifndef VANTO2_THREAD_MUTEX_H
#define VANTO2_THREAD_MUTEX_H

#include <mutex>

namespace VANTO2 {

class CThreadMutex {
public:
    CThreadMutex() = default;
    CThreadMutex(const CThreadMutex&) = delete;
    CThreadMutex& operator=(const CThreadMutex&) = delete;

    void Acquire() { m_mutex.lock(); }
    void Release() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

// Takes the lock on construction and gives it back on destruction, also when
// the scope is left by an exception.
class CAutoMutex {
public:
    explicit CAutoMutex(CThreadMutex& mutex) : m_mutex(mutex) { m_mutex.Acquire(); }
    ~CAutoMutex() { m_mutex.Release(); }
    CAutoMutex(const CAutoMutex&) = delete;
    CAutoMutex& operator=(const CAutoMutex&) = delete;

private:
    CThreadMutex& m_mutex;
};

}  // namespace VANTO2

#endif  // VANTO2_THREAD_MUTEX_H
