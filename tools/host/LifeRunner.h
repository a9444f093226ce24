// One whole life of a transaction channel, as a host runs it: create the
// manager, Init (offer parameters and tables), Start, show the channel
// section and the published tables, sign in, report processed record
// numbers and check the answer, answer an online check that the simulator
// pushes, optionally survive a dropped push connection, sign out, Stop,
// Uninit, Free. Each step lands in the report as done or failed, and why.
#ifndef ORVO_HOST_LIFE_RUNNER_H
#define ORVO_HOST_LIFE_RUNNER_H

#include <chrono>
#include <string>

#include "tools/host/ChannelFile.h"
#include "tools/host/PluginLibrary.h"
#include "tools/host/SimulatorControlClient.h"
#include "tools/host/StepReport.h"

namespace orvo_host {

struct tagLifeSettings {
    tagChannelSettings channel;
    bool bHasControl = false;
    tagEndpoint control;
    bool bDrop = false;
    std::chrono::milliseconds messageWait{5000};
    std::chrono::milliseconds reconnectWait{30000};
};

// Control commands the host sends to the simulator.
extern const char* const kControlPushOnlineCheck;
extern const char* const kControlDropPush;
extern const char* const kControlRequests;

class CLifeRunner {
public:
    CLifeRunner(const CPluginLibrary& plugin, tagLifeSettings settings);

    // Runs every step it can; the report tells what happened.
    void Run(CStepReport* pReport);

private:
    // What one life holds from step to step.
    struct tagRun;

    // The steps, in the order Run takes them; a step that returns false ends
    // the life before a manager exists.
    void ShowVersion(tagRun& run) const;
    bool FillRecord(tagRun& run) const;
    bool ReachBackOffice(tagRun& run) const;
    bool CreateManager(tagRun& run) const;
    void Init(tagRun& run) const;
    void ShowOfferParameters(tagRun& run) const;
    void ShowPublishedTables(tagRun& run) const;
    void SetWt(tagRun& run) const;
    void Start(tagRun& run) const;
    void SignCommand(tagRun& run, const std::string& step, int iCode, const std::string& expect) const;
    void RecordNumbers(tagRun& run) const;
    void OnlineCheck(tagRun& run) const;
    void DropAndReconnect(tagRun& run) const;
    void TearDown(tagRun& run) const;

    const CPluginLibrary& m_plugin;
    tagLifeSettings m_settings;
};

}  // namespace orvo_host

#endif  // ORVO_HOST_LIFE_RUNNER_H
