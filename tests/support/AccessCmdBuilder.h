// The host's parameter and command record as the tests, the fuzz targets and
// the benchmarks fill it: zeroed, then field by field. A text longer than its
// field is cut at the field's width, so a full field keeps no NUL, as the
// host may hand it over. (The example host's own builder refuses such texts;
// the tests need them.) Header-only, for the builds without the test suite.
#ifndef ORVO_TESTS_SUPPORT_ACCESS_CMD_BUILDER_H
#define ORVO_TESTS_SUPPORT_ACCESS_CMD_BUILDER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "HostInterface.h"

namespace orvo_test {

// Zero-fills the field, then copies as much of the text as fits.
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// The servers text of one simulator on this machine.
inline std::string Loopback(unsigned port) { return "127.0.0.1:" + std::to_string(port); }

class CAccessCmdBuilder {
public:
    CAccessCmdBuilder() { std::memset(&m_cmd, 0, sizeof(m_cmd)); }

    CAccessCmdBuilder& Servers(const std::string& s) { return Text(m_cmd.szServers, s); }
    CAccessCmdBuilder& OpBranchNo(const std::string& s) { return Text(m_cmd.szOpBranchNo, s); }
    CAccessCmdBuilder& OperatorNo(const std::string& s) { return Text(m_cmd.szOperatorNo, s); }
    CAccessCmdBuilder& OpPassword(const std::string& s) { return Text(m_cmd.szOpPassword, s); }
    CAccessCmdBuilder& OpStation(const std::string& s) { return Text(m_cmd.szOpStation, s); }
    CAccessCmdBuilder& CmdCode(int i) {
        m_cmd.iCmdCode = i;
        return *this;
    }
    CAccessCmdBuilder& InitDate(int i) {
        m_cmd.iInitDate = i;
        return *this;
    }
    CAccessCmdBuilder& ProductType(int i) {
        m_cmd.iProductType = i;
        return *this;
    }
    CAccessCmdBuilder& LoadModel(int i) {
        m_cmd.iLoadModel = i;
        return *this;
    }

    const tagAccessCmd& Get() const { return m_cmd; }
    operator const tagAccessCmd&() const { return m_cmd; }

private:
    template <std::size_t N>
    CAccessCmdBuilder& Text(char (&field)[N], const std::string& s) {
        SetField(field, s);
        return *this;
    }

    tagAccessCmd m_cmd;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_ACCESS_CMD_BUILDER_H
