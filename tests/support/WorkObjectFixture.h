// A work object over SDK doubles, with the recording host's callbacks and a
// host parameter record filled with plain values.
#ifndef ORVO_TESTS_SUPPORT_WORK_OBJECT_FIXTURE_H
#define ORVO_TESTS_SUPPORT_WORK_OBJECT_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AccessOrvoImpl.h"
#include "support/Gbk.h"
#include "support/RecordingHost.h"
#include "support/TransParamFile.h"
#include "tests/support/AccessCmdBuilder.h"
#include "tests/support/StubSdk.h"

namespace orvo_test {

using Lines = std::vector<std::pair<int, std::string>>;

inline tagAccessCmd MakeCmd() {
    return CAccessCmdBuilder()
        .Servers("127.0.0.1:9000")
        .OpBranchNo("8888")
        .OperatorNo("op1")
        .OpPassword("secret")
        .OpStation("st01")
        .InitDate(20270101)
        .ProductType(1)
        .LoadModel(2);
}

constexpr std::chrono::milliseconds kWait{5000};

class WorkObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        // The record's load model 2 has Init read its offer parameters from
        // the file; this one ends the start-up stage quietly.
        ASSERT_TRUE(PlaceTransParamFile(QuietTransParamXml()));
        impl = std::make_unique<CAccessOrvoImpl>();
    }
    void TearDown() override { impl.reset(); }

    RecordingHost& host() { return RecordingHost::Instance(); }
    CMockR7Connection& push() { return sdk.connection[CONN_PUSH]; }
    CMockR7Connection& poll() { return sdk.connection[CONN_POLL]; }

    int InitDefault(const char* szName = "chan1") { return impl->Init(szName, &cmd, host().Callbacks()); }

    // Declared before the work object, so the doubles outlive it.
    StubSdk sdk;
    tagAccessCmd cmd = MakeCmd();
    std::unique_ptr<CAccessOrvoImpl> impl;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_WORK_OBJECT_FIXTURE_H
