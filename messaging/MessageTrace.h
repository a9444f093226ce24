// The asynchronous trace of every message sent, received or delivered.
//
// The caller's thread only copies the bytes and queues a task on the
// process-wide one-worker pool; the worker decodes the copy, masks password
// values and hands one line (or the raw bytes) to the host's trace function,
// in the order the traces were posted. While no pool exists a trace is
// dropped.
#ifndef ORVO_MESSAGING_MESSAGE_TRACE_H
#define ORVO_MESSAGING_MESSAGE_TRACE_H

#include <memory>

// One message queued for the trace: a private copy of its bytes.
struct tagLogData {
    tagLogData(const void* lpSrc, int iSrcLen, bool isSend);
    ~tagLogData();
    tagLogData(const tagLogData&) = delete;
    tagLogData& operator=(const tagLogData&) = delete;

    char* lpData;
    int iLen;
    bool bSend;
};

void PostTraceLog(const void* lpData, int iLen, bool isSend);
void TraceLogTask(std::shared_ptr<tagLogData> pLogData);

#endif  // ORVO_MESSAGING_MESSAGE_TRACE_H
