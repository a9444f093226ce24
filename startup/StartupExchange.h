// What the start-up requests share once their body is written: the round
// trip of the request's message on the push connection, and the checks that
// a table answer passes before its rows are read. Each request words its
// failure lines its own way, so the lines are handed in whole; the steps and
// their order are the same for every request.
#ifndef ORVO_STARTUP_STARTUP_EXCHANGE_H
#define ORVO_STARTUP_STARTUP_EXCHANGE_H

#include "r7sdk.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"

// A request's lines for a failed send and a failed receive, each with the
// function text and the connection's error text for its two "%s".
struct tagExchangeTexts {
    const char* szSendFailed;
    const char* szRecvFailed;
};

// The answer's bytes as the SDK handed them over; they stay the SDK's.
struct tagAnswerBytes {
    void* lpData = nullptr;
    int iLen = 0;
};

// Sets the function and the body on the request's message, packs it, sends
// it on the connection (no send-rate wait) and waits up to 5000 ms for the
// answer. False, with the request's line logged, after a failed send or
// receive.
bool ExchangeStartupRequest(r7sdk::IR7Message* pMsg, r7sdk::IR7Connection* pConnection, const char* szFunction,
                            const rapidjson::StringBuffer& body, const tagExchangeTexts& texts,
                            tagAnswerBytes* pAnswer);

// A table request's lines for an answer that fails a check, in the order in
// which the checks run. The two load lines take the function text and the
// message's error text converted to the local code page.
struct tagTableAnswerTexts {
    const char* szLoadFailed;
    const char* szNoBody;
    // Tests the answer's return code and logs the request's line when it is
    // not 0; the requests read and show the error text differently.
    bool (*pfnReturnCodeOk)(r7sdk::IR7Message* pMsg);
    const char* szNotJson;
    const char* szNoElement;
    const char* szNotArray;
};

// Loads the answer into the request's message and parses its body into
// *pDoc. True when the answer reports success and its body is a JSON array
// with at least one element; otherwise the failed check's line is logged.
bool CheckTableAnswer(r7sdk::IR7Message* pMsg, const tagAnswerBytes& answer, const char* szFunction,
                      const tagTableAnswerTexts& texts, rapidjson::Document* pDoc);

#endif  // ORVO_STARTUP_STARTUP_EXCHANGE_H
