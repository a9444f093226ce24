// Result codes of the stand-in SDK's objects. 0 is success; failures are
// negative so that a send handle (above 0) never looks like one.
#ifndef ORVO_PLATFORM_R7SDK_R7RESULT_H
#define ORVO_PLATFORM_R7SDK_R7RESULT_H

#include <cstdint>

namespace r7sdk {

constexpr int kR7Ok = 0;
constexpr int kR7InvalidArgument = -1;  // null or out-of-range argument
constexpr int kR7BadFormat = -2;        // bytes that are no packed message
constexpr int kR7NotSupported = -3;     // QueryInterface: we offer no other interface
constexpr int kR7TooLarge = -4;         // a value the packed form cannot hold

// No other interface is offered; these ids serve tests that cannot reach the
// objects' hidden symbols. The first four read a count into the
// std::uint64_t that ppv points to.
// kR7QueryDroppedAnswers: a connection's answers dropped unclaimed, and its
// handles given up by the cap.
constexpr std::uintptr_t kR7QueryDroppedAnswers = 0x7201;
constexpr std::uintptr_t kR7QueryTextsHeld = 0x7202;        // a configuration's distinct texts
constexpr std::uintptr_t kR7QueryWaitingReceives = 0x7203;  // a connection's Receive calls waiting now
constexpr std::uintptr_t kR7QueryAwaitedHandles = 0x7204;   // a connection's handles awaiting an answer now

// With kR7QueryWokenReceiveHook, ppv points to one of these, copied: a Receive
// woken from its wait calls pfnHook(pArg) without the connection's lock before
// it looks again; a null pfnHook removes the hook. A test holds a woken
// Receive there to let the SDK thread go on first.
constexpr std::uintptr_t kR7QueryWokenReceiveHook = 0x7205;
struct tagR7WokenReceiveHook {
    void (*pfnHook)(void* pArg);
    void* pArg;
};
// With kR7QueryNextHandle, ppv points to an int from 1 to 0x7fffffff: the
// handle of the connection's next send, for tests of the counter's wrap. Only
// while no handle is awaited, since handles give the order of age.
constexpr std::uintptr_t kR7QueryNextHandle = 0x7206;

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7RESULT_H
