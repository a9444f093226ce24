#include "tools/host/ChannelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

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
    auto fail = [&](int at, const std::string& why) {
        *pError = szOrigin + ":" + std::to_string(at) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++iLine;
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t[0] == '[') {
            if (t.back() != ']') return fail(iLine, "section header without closing ']'");
            section = Trim(t.substr(1, t.size() - 2));
            if (section != kSection) return fail(iLine, "unknown section [" + section + "], expected [channel]");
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
    if (s.szTransName.empty()) return fail(entries["trans_name"].iLine, "trans_name is empty");
    // The plug-in keeps only the first bytes of the name and would run the
    // channel under a section named by the cut name.
    std::string transGbk;
    if (Utf8ToGbk(s.szTransName, &transGbk) && transGbk.size() > kMaxTransNameBytes) {
        return fail(entries["trans_name"].iLine, "trans_name is " + std::to_string(transGbk.size()) +
                                                     " bytes in the local code page; the plug-in keeps at most " +
                                                     std::to_string(kMaxTransNameBytes));
    }
    if (s.szServers.empty()) return fail(entries["servers"].iLine, "servers is empty");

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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *pError = "cannot open channel file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string text;
    struct stat st {};
    bool bOk = ::fstat(fd, &st) == 0;
    int iErr = errno;
    if (bOk && !S_ISREG(st.st_mode)) {
        bOk = false;
        iErr = EISDIR;
    }
    // A channel file is a few lines; anything large is not one.
    if (bOk && st.st_size > kMaxChannelFileBytes) {
        ::close(fd);
        *pError = "channel file '" + path + "' is too large to be a channel file";
        return false;
    }
    char buf[4096];
    while (bOk) {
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
    return Parse(text, path, env, pSettings, pError);
}

}  // namespace orvo_host
