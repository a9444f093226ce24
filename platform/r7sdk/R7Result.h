// Result codes of the stand-in SDK's objects. 0 is success; failures are
// negative so that a send handle (above 0) never looks like one.
#ifndef ORVO_PLATFORM_R7SDK_R7RESULT_H
#define ORVO_PLATFORM_R7SDK_R7RESULT_H

namespace r7sdk {

constexpr int kR7Ok = 0;
constexpr int kR7InvalidArgument = -1;  // null or out-of-range argument
constexpr int kR7BadFormat = -2;        // bytes that are no packed message
constexpr int kR7NotSupported = -3;     // QueryInterface: we offer no other interface
constexpr int kR7TooLarge = -4;         // a value the packed form cannot hold

}  // namespace r7sdk

#endif  // ORVO_PLATFORM_R7SDK_R7RESULT_H
