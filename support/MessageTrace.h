// The asynchronous trace of every message sent, received or delivered.
//
// The caller's thread only copies the bytes and queues a task on the
// process-wide one-worker pool; the worker decodes the copy, masks password
// values and hands one line (or the raw bytes) to the host's trace function,
// in the order the traces were posted. While no pool exists a trace is
// dropped.
#ifndef ORVO_SUPPORT_MESSAGE_TRACE_H
#define ORVO_SUPPORT_MESSAGE_TRACE_H

#include <memory>
#include <mutex>

class ThreadPool;

// The trace pool handle (defined with the other process-wide objects in
// plugin/ProcessState.cpp): read and replaced only under g_threadPoolMutex;
// the pool itself is never stopped while the mutex is held.
extern std::shared_ptr<ThreadPool> g_pThreadPool;
extern std::mutex g_threadPoolMutex;

// One message queued for the trace: a private copy of its bytes.
struct tagLogData {
    // The copy goes into an array of its own.
    tagLogData(const void* lpSrc, int iSrcLen, bool isSend);
    // The copy goes into *ppStorage, iSrcLen bytes that live and die with
    // the record (read when the record is built, not before).
    tagLogData(const void* lpSrc, int iSrcLen, bool isSend, char* const* ppStorage);
    ~tagLogData();
    tagLogData(const tagLogData&) = delete;
    tagLogData& operator=(const tagLogData&) = delete;

    char* lpData;
    int iLen;
    bool bSend;
    bool bOwnsData;  // lpData is an array of its own, freed with the record
};

// A shared record built in one allocation, the bytes behind the record's
// reference counts.
std::shared_ptr<tagLogData> MakeLogData(const void* lpSrc, int iSrcLen, bool isSend);

void PostTraceLog(const void* lpData, int iLen, bool isSend);
void TraceLogTask(std::shared_ptr<tagLogData> pLogData);

// The worker's work on one message's bytes, wherever they are held: decode,
// mask, format and hand the line (or the raw bytes) to the host's trace
// function. TraceLogTask is this on its record's copy.
void TraceLogBytes(const char* lpData, int iLen, bool bSend);

#endif  // ORVO_SUPPORT_MESSAGE_TRACE_H
