#include "tools/host/ChannelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tools/host/AccessCmdRecord.h"
#include "tools/host/TextCodec.h"

namespace orvo_host {

const char* const kDefaultPasswordVariable = "ORVO_OP_PASSWORD";

namespace {

const char* const kSection = "channel";
const long kMaxChannelFileBytes = 1 << 20;
const char* const kKnownKeys[] = {"trans_name", "servers",      "op_branch_no", "operator_no", "op_password",
                                  "op_station", "product_type", "load_model",   "init_date",   "op_password_env",
                                  "wt"};
const char* const kRequiredKeys[] = {"trans_name", "servers",      "op_branch_no", "operator_no",
                                     "op_station", "product_type", "load_model",   "init_date"};

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return std::string();
    }
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool IsKnownKey(const std::string& key) {
    for (const char* k : kKnownKeys) {
        if (key == k) return true;
    }
    return false;
}

bool ParseInt(const std::string& text, int* pValue) {
    if (text.empty()) return false;
    errno = 0;
    char* pEnd = nullptr;
    long v = std::strtol(text.c_str(), &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *pValue = static_cast<int>(v);
    return true;
}

bool IsLeapYear(int iYear) { return (iYear % 4 == 0 && iYear % 100 != 0) || iYear % 400 == 0; }

// YYYYMMDD of the Gregorian calendar, years 1 to 9999.
bool IsCalendarDate(int iDate) {
    if (iDate < 10101 || iDate > 99991231) return false;
    int iYear = iDate / 10000;
    int iMonth = iDate / 100 % 100;
    int iDay = iDate % 100;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (iMonth < 1 || iMonth > 12 || iDay < 1) return false;
    int iLast = kDays[iMonth - 1] + (iMonth == 2 && IsLeapYear(iYear) ? 1 : 0);
    return iDay <= iLast;
}

// A file saved in another encoding or with old Mac line ends would otherwise
// fail on its first line with a fault that hides the cause. Empty when the
// text is none of these.
std::string WrongEncoding(const std::string& text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return "starts with a UTF-8 byte-order mark; save it as UTF-8 without one";
    }
    if (text.compare(0, 2, "\xFF\xFE") == 0) {
        return "is UTF-16 little-endian (it starts with that byte-order mark); save it as UTF-8";
    }
    if (text.compare(0, 2, "\xFE\xFF") == 0) {
        return "is UTF-16 big-endian (it starts with that byte-order mark); save it as UTF-8";
    }
    // UTF-16 of ASCII keys is every other byte NUL; a stray NUL in a value is
    // not (that one is named on its line).
    size_t iEven = 0;
    size_t iOdd = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') ++(i % 2 == 0 ? iEven : iOdd);
    }
    if ((iEven + iOdd) * 4 >= text.size() && text.size() >= 2) {
        return std::string("is UTF-16 ") + (iOdd >= iEven ? "little" : "big") +
               "-endian (every other byte is NUL); save it as UTF-8";
    }
    if (text.find('\n') == std::string::npos && Trim(text).find('\r') != std::string::npos) {
        return "ends its lines with CR alone; save it with LF or CR LF line ends";
    }
    return std::string();
}

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of an unknown kind";
}

struct tagEntry {
    std::string value;
    int iLine;
};

}  // namespace

bool CChannelFile::Parse(const std::string& text, const std::string& szOrigin, const EnvLookup& env,
                         tagChannelSettings* pSettings, std::string* pError) {
    std::map<std::string, tagEntry> entries;
    std::istringstream in(text);
    std::string line;
    std::string section;
    int iLine = 0;
    int iSectionLine = 0;
    auto fail = [&](int at, const std::string& why) {
        *pError = szOrigin + ":" + std::to_string(at) + ": " + why;
        return false;
    };
    std::string encoding = WrongEncoding(text);
    if (!encoding.empty()) {
        *pError = szOrigin + ": the file " + encoding;
        return false;
    }
    while (std::getline(in, line)) {
        ++iLine;
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t.find('\r') != std::string::npos) {
            return fail(iLine, "a CR alone ends a line inside this one; lines end with LF or CR LF");
        }
        if (t[0] == '[') {
            if (t.back() != ']') return fail(iLine, "section header without closing ']'");
            section = Trim(t.substr(1, t.size() - 2));
            if (section != kSection) return fail(iLine, "unknown section [" + section + "], expected [channel]");
            // A second header would hide that two channels were meant.
            if (iSectionLine != 0) {
                return fail(iLine, "second [channel] header (first on line " + std::to_string(iSectionLine) + ")");
            }
            iSectionLine = iLine;
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) return fail(iLine, "expected key = value");
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        if (section != kSection) return fail(iLine, "key '" + key + "' outside the [channel] section");
        if (!IsKnownKey(key)) return fail(iLine, "unknown key '" + key + "'");
        // Whatever follows a NUL would silently fall away on the way to the plug-in.
        if (value.find('\0') != std::string::npos) return fail(iLine, key + " holds a NUL byte");
        if (!IsWellFormedUtf8(value)) return fail(iLine, key + " is not UTF-8; save the file as UTF-8");
        auto it = entries.find(key);
        if (it != entries.end()) {
            return fail(iLine, "key '" + key + "' repeated (first on line " + std::to_string(it->second.iLine) + ")");
        }
        entries[key] = tagEntry{value, iLine};
    }

    for (const char* k : kRequiredKeys) {
        if (entries.find(k) == entries.end()) {
            *pError = szOrigin + ": missing required key '" + k + "' in [channel]";
            return false;
        }
    }

    tagChannelSettings s;
    s.szTransName = entries["trans_name"].value;
    s.szServers = entries["servers"].value;
    s.szOpBranchNo = entries["op_branch_no"].value;
    s.szOperatorNo = entries["operator_no"].value;
    s.szOpStation = entries["op_station"].value;
    const int iTransLine = entries["trans_name"].iLine;
    if (s.szTransName.empty()) return fail(iTransLine, "trans_name is empty");
    // The name becomes a section of the plug-in's configuration and a part of
    // its log lines.
    for (unsigned char c : s.szTransName) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return fail(iTransLine, std::string("trans_name holds a control character (") + hex + ")");
        }
    }
    // The plug-in keeps only the first bytes of the name and would run the
    // channel under a section named by the cut name.
    std::string transGbk;
    if (!Utf8ToGbk(s.szTransName, &transGbk)) {
        return fail(iTransLine, "trans_name holds a character that the local code page (GBK) cannot carry");
    }
    if (transGbk.size() > kMaxTransNameBytes) {
        return fail(iTransLine, "trans_name is " + std::to_string(transGbk.size()) +
                                    " bytes in the local code page; the plug-in keeps at most " +
                                    std::to_string(kMaxTransNameBytes));
    }
    if (s.szServers.empty()) return fail(entries["servers"].iLine, "servers is empty");

    for (const tagCmdText& t : kCmdTexts) {
        auto itText = entries.find(t.pField->szName);
        if (itText == entries.end()) continue;
        std::string gbk;
        std::string fault;
        if (!ToCmdText(*t.pField, itText->second.value, &gbk, &fault)) {
            return fail(itText->second.iLine, std::string(t.pField->szName) + " " + fault);
        }
    }

    const struct {
        const char* key;
        int* pValue;
    } numbers[] = {{"product_type", &s.iProductType}, {"load_model", &s.iLoadModel}, {"init_date", &s.iInitDate}};
    for (const auto& n : numbers) {
        const tagEntry& e = entries[n.key];
        if (!ParseInt(e.value, n.pValue)) {
            return fail(e.iLine, std::string(n.key) + " is not a whole number: '" + e.value + "'");
        }
    }
    if (s.iLoadModel != 0 && s.iLoadModel != 1) {
        return fail(entries["load_model"].iLine,
                    "load_model is " + std::to_string(s.iLoadModel) +
                        "; it is 0 (offer parameters from the back office) or 1 (from StartOfferBat/TransParam.xml)");
    }
    if (!IsCalendarDate(s.iInitDate)) {
        return fail(entries["init_date"].iLine,
                    "init_date " + std::to_string(s.iInitDate) + " is no calendar date (YYYYMMDD)");
    }

    auto itWt = entries.find("wt");
    if (itWt != entries.end()) {
        if (!ParseInt(itWt->second.value, &s.iWt)) {
            return fail(itWt->second.iLine, "wt is not a whole number: '" + itWt->second.value + "'");
        }
        s.bHasWt = true;
    }

    // The environment wins over the file, so a real password never needs to
    // be written into a file at all.
    std::string variable = kDefaultPasswordVariable;
    auto itVar = entries.find("op_password_env");
    if (itVar != entries.end() && !itVar->second.value.empty()) variable = itVar->second.value;
    const char* fromEnv = env ? env(variable.c_str()) : nullptr;
    auto itPwd = entries.find("op_password");
    if (fromEnv != nullptr) {
        // Set but empty is more likely a slip than a wish for no password,
        // and it would silently win over the file's op_password.
        if (*fromEnv == '\0') {
            *pError = szOrigin + ": environment variable " + variable +
                      " is set but empty; set the password there, or unset it to use op_password from the file";
            return false;
        }
        std::string gbk;
        std::string fault;
        if (!IsWellFormedUtf8(fromEnv) || !ToCmdText(kFieldOpPassword, fromEnv, &gbk, &fault)) {
            if (fault.empty()) fault = "is not UTF-8";
            *pError = szOrigin + ": the password in environment variable " + variable + " " + fault;
            return false;
        }
        s.szOpPassword = fromEnv;
        s.szPasswordSource = "environment variable " + variable;
    } else if (itPwd != entries.end()) {
        s.szOpPassword = itPwd->second.value;
        s.szPasswordSource = "channel file";
    } else {
        *pError = szOrigin + ": missing required key 'op_password' in [channel] (and environment variable " + variable +
                  " is not set)";
        return false;
    }
    *pSettings = std::move(s);
    return true;
}

bool CChannelFile::Load(const std::string& path, const EnvLookup& env, tagChannelSettings* pSettings,
                        std::string* pError) {
    // Checked before the open: opening a FIFO blocks until a writer comes,
    // and a device reads without end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *pError = "cannot open channel file '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *pError = "channel file '" + path + "' is " + FileKind(st.st_mode) + ", not a regular file";
        return false;
    }
    // Non-blocking, and checked again on the descriptor, in case the path
    // was swapped for something else since the stat.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *pError = "cannot open channel file '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        ::close(fd);
        *pError = "channel file '" + path + "' changed while it was opened";
        return false;
    }
    std::string text;
    bool bOk = true;
    int iErr = 0;
    char buf[4096];
    // A channel file is a few lines; anything large is not one. Bounded by
    // what is read, too, since the file may grow after the fstat.
    while (bOk && opened.st_size <= kMaxChannelFileBytes && static_cast<long>(text.size()) <= kMaxChannelFileBytes) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bOk = false;
            iErr = errno;
        } else if (n == 0) {
            break;
        } else {
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!bOk) {
        *pError = "cannot read channel file '" + path + "': " + std::strerror(iErr);
        return false;
    }
    if (opened.st_size > kMaxChannelFileBytes || static_cast<long>(text.size()) > kMaxChannelFileBytes) {
        *pError = "channel file '" + path + "' is too large to be a channel file";
        return false;
    }
    return Parse(text, path, env, pSettings, pError);
}

}  // namespace orvo_host
