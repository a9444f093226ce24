// The offer-parameter file that a channel with a non-zero "load_model" reads
// at Init: StartOfferBat/TransParam.xml beside the running test executable.
//
// Test processes of one executable run in parallel, so the file is replaced
// atomically (written aside, then renamed): a reader sees the old or the new
// file, never half of one.
#ifndef ORVO_TESTS_SUPPORT_TRANS_PARAM_FILE_H
#define ORVO_TESTS_SUPPORT_TRANS_PARAM_FILE_H

#include <string>

namespace orvo_test {

// The directory of the running executable.
std::string ExecutableDir();

// Places the file with the given content; false when it cannot be written.
bool PlaceTransParamFile(const std::string& xml);

// One row for every channel (a row without TRANS_NAME matches any), with
// empty configuration texts and the platform type F: the start-up stage then
// succeeds without requests, tables or log lines.
const std::string& QuietTransParamXml();

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_TRANS_PARAM_FILE_H
