// The channel file: a small INI-style file that tells the example host which
// transaction channel to run and how to reach the back office.
//
//   # comment            ; comment
//   [channel]
//   trans_name   = ...   servers      = 127.0.0.1:9100
//   op_branch_no = ...   operator_no  = ...
//   op_password  = ...   (or the environment variable named by
//                         op_password_env, ORVO_OP_PASSWORD by default)
//   op_station   = ...   product_type = 1
//   load_model   = 0     init_date    = 20270101
//   wt           = 1     (optional: written into the channel section after
//                         Init, so the plug-in sets the subsystem online
//                         after it restores the push connection)
//
// Every key is required except op_password (when the environment holds it),
// op_password_env and wt. Texts are UTF-8; the host converts them to the local
// code page when it fills the plug-in's record. Each of these is an error that
// names the file and, where there is one, the line:
//   - a path that is not a regular file (it is named: a FIFO, a directory,
//     a device, ...), checked before the file is opened;
//   - a file in UTF-16 or with a UTF-8 byte-order mark, lines ended by CR
//     alone, a value that is not UTF-8;
//   - a key outside [channel], a second [channel] header, an unknown or
//     repeated key, a value holding a NUL byte, a number that does not parse
//     to its last byte;
//   - a trans_name with a control character or longer than the plug-in keeps;
//     a text that GBK cannot carry or that does not fit its field of the
//     record; a load_model other than 0 or 1; an init_date that is no
//     calendar date (YYYYMMDD);
//   - a password variable that is set but empty.
#ifndef ORVO_HOST_CHANNEL_FILE_H
#define ORVO_HOST_CHANNEL_FILE_H

#include <cstddef>
#include <functional>
#include <string>

#include "AccessManagerInterface.h"

namespace orvo_host {

struct tagChannelSettings {
    std::string szTransName;
    std::string szServers;
    std::string szOpBranchNo;
    std::string szOperatorNo;
    std::string szOpPassword;
    std::string szOpStation;
    int iProductType = 0;
    int iLoadModel = 0;
    int iInitDate = 0;
    bool bHasWt = false;
    int iWt = 0;
    // Where the password came from, for the host's own display.
    std::string szPasswordSource;
};

extern const char* const kDefaultPasswordVariable;  // "ORVO_OP_PASSWORD"
// The bytes of trans_name, in the local code page, that the plug-in keeps.
constexpr std::size_t kMaxTransNameBytes = ACCESS_TRANS_NAME_MAX_BYTES;

// Looks an environment variable up; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

class CChannelFile {
public:
    // Parses the text of a channel file; szOrigin names it in errors.
    static bool Parse(const std::string& text, const std::string& szOrigin, const EnvLookup& env,
                      tagChannelSettings* pSettings, std::string* pError);
    // Reads and parses the file at path.
    static bool Load(const std::string& path, const EnvLookup& env, tagChannelSettings* pSettings, std::string* pError);
};

}  // namespace orvo_host

#endif  // ORVO_HOST_CHANNEL_FILE_H
