/*
 * One channel life runs from the version exports to the release of the manager, and the outcome of
 * its steps goes to the step report. The steps share a tagRun that holds the manager, the host
 * object, the dispatcher and what earlier steps found out. Most steps after Start begin an action
 * and then wait for its effect to show up in the dispatcher's counts, the host's online count or
 * the simulator's request count. The starting count is taken before the action, so that a fast
 * answer is not missed.
 */
#include "tools/host/LifeRunner.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "tools/host/AccessCmdRecord.h"
#include "tools/host/ChannelView.h"
#include "tools/host/Console.h"
#include "tools/host/DeliveryDispatcher.h"
#include "tools/host/HostCallbacks.h"
#include "tools/host/HostObject.h"
#include "tools/host/HostOptions.h"
#include "tools/host/TextCodec.h"

namespace orvo_host {

const char* const kControlPushOnlineCheck = "push-online-check";
const char* const kControlDropPush = "drop push";
const char* const kControlRequests = "requests";

namespace {

void Show(const std::string& text) { CConsole::Instance().Line("[host]", text); }

// The first entry with the key decides. An entry may be listed yet not present, so the flag, not
// an empty value, tells whether the channel has it.
std::string EntryValue(const std::vector<tagChannelEntry>& entries, const std::string& key, bool* pPresent) {
    for (const auto& e : entries) {
        if (e.szKey == key) {
            *pPresent = e.bPresent;
            return e.szValue;
        }
    }
    *pPresent = false;
    return std::string();
}

const int kControlTimeoutMs = 3000;

// The simulator answers "OK <count>" with the connections a command reached,
// or "ERR <reason>". A command that reached none did nothing.
bool ControlReached(const std::string& reply, std::string* pWhy) {
    if (reply.compare(0, 3, "OK ") != 0) {
        *pWhy = "the simulator refused it: " + reply;
        return false;
    }
    // atoi gives 0 for text that is not a number, so such a reply counts as reaching nothing. "OK
    // 2" passes and "OK 0" does not.
    if (std::atoi(reply.c_str() + 3) <= 0) {
        *pWhy = "the simulator reached no connection (" + reply + ")";
        return false;
    }
    return true;
}

// The number of requests the simulator has received so far.
bool RequestCount(const tagEndpoint& control, int* pCount, std::string* pError) {
    std::string reply;
    if (!SendControlCommand(control, kControlRequests, kControlTimeoutMs, &reply, pError)) return false;
    if (reply.compare(0, 3, "OK ") != 0) {
        *pError = std::string(kControlRequests) + ": the simulator refused it: " + reply;
        return false;
    }
    *pCount = std::atoi(reply.c_str() + 3);
    return true;
}

// Waits, asking every 50 ms, until the simulator has received more than
// iSeen requests.
bool WaitForRequests(const tagEndpoint& control, int iSeen, std::chrono::milliseconds timeout, std::string* pError) {
    // The steady clock keeps the deadline right when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int n = 0;
        if (!RequestCount(control, &n, pError)) return false;
        // The count is tested before the deadline, so even a zero timeout asks once, and a request
        // that arrives during the last sleep still counts. A failed query ends the wait at once
        // with its own error.
        if (n > iSeen) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            *pError = "the back office received no answer within " + std::to_string(timeout.count()) + " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

// State of one run, built anew in Run and destroyed when it returns. The dispatcher is declared
// after the host object, so it is destroyed first.
struct CLifeRunner::tagRun {
    explicit tagRun(CStepReport& r) : report(r) {}

    CStepReport& report;
    tagAccessCmd cmd;
    std::string transGbk;  // the transaction name in the local code page
    // Owned by the run from CreateManager until TearDown hands it to FreeAccessManager.
    CAccessManagerInterface* pManager = nullptr;
    std::unique_ptr<CExampleHost> pHost;
    std::unique_ptr<CDeliveryDispatcher> pDispatcher;
    bool bInit = false;
    // Stays null unless Init succeeds; it belongs to the manager and must not be used after
    // Uninit.
    CConfigInterface* pConfig = nullptr;
    std::string transplat;  // the channel's transplat_type, once shown
    // Follows the return value of Start alone, and decides whether the steps that need a started
    // channel are run.
    bool bStarted = false;
};

CLifeRunner::CLifeRunner(const CPluginLibrary& plugin, tagLifeSettings settings)
    : m_plugin(plugin), m_settings(std::move(settings)) {}

void CLifeRunner::Run(CStepReport* pReport) {
    tagRun run(*pReport);
    ShowVersion(run);
    // Up to here there is no manager, so an early return leaves nothing to tear down. The order
    // also keeps a bad record or an unreachable server from loading any plug-in state.
    if (!FillRecord(run) || !ReachBackOffice(run) || !CreateManager(run)) return;
    Init(run);
    if (run.bInit) {
        ShowOfferParameters(run);
        ShowPublishedTables(run);
        SetWt(run);
        Start(run);
    }
    if (run.bStarted) {
        // Sign-in and sign-out enclose the other steps. A step that fails is reported, but the
        // following ones still run, so one report can show several failures.
        SignCommand(run, "sign-in", ACCESS_CMD_SIGN_IN, "0001");
        RecordNumbers(run);
        OnlineCheck(run);
        if (m_settings.bDrop) DropAndReconnect(run);
        SignCommand(run, "sign-out", ACCESS_CMD_SIGN_OUT, "0002");
    }
    // Teardown runs whatever happened before: Stop may come without Start.
    TearDown(run);
}

// Version and build time: the two exports a host shows first.
void CLifeRunner::ShowVersion(tagRun& run) const {
    const char* szVersion = m_plugin.pfnGetVersionInfo();
    char szBuild[64];
    // The buffer is cleared first, so an export that writes nothing leaves an empty string, which
    // the test below reports as a failure. This step returns nothing: the run goes on even when it
    // fails.
    std::memset(szBuild, 0, sizeof szBuild);
    m_plugin.pfnGetBuildTime(szBuild, static_cast<int>(sizeof szBuild));
    std::string version = szVersion != nullptr ? szVersion : "";
    if (version.empty() || szBuild[0] == '\0') {
        run.report.Failed("version and build time",
                          "GetVersionInfo gave '" + version + "', GetBuildTime gave '" + std::string(szBuild) + "'");
    } else {
        run.report.Done("version and build time", version + ", built " + szBuild);
    }
}

// The record and the transaction name in the local code page.
bool CLifeRunner::FillRecord(tagRun& run) const {
    const tagChannelSettings& channel = m_settings.channel;
    std::string error;
    // The record is filled once and kept in the run: Init gets it directly, and the sign commands
    // work on copies. Success adds no line to the report.
    if (!FillAccessCmd(channel, &run.cmd, &error)) {
        run.report.Failed("parameter record", error);
        return false;
    }
    // The manager and its configuration are given the GBK name, while lines for the operator use
    // the UTF-8 one. Mixing them up would make look-ups miss for names outside ASCII.
    if (!Utf8ToGbk(channel.szTransName, &run.transGbk)) {
        run.report.Failed("parameter record", "trans_name holds a character that GBK cannot carry");
        return false;
    }
    return true;
}

// Nothing listening at the servers is the commonest mistake; say so plainly
// instead of letting Init fail with a connection error.
bool CLifeRunner::ReachBackOffice(tagRun& run) const {
    const tagChannelSettings& channel = m_settings.channel;
    std::vector<tagEndpoint> servers;
    std::string error;
    if (!ParseEndpoints(channel.szServers, &servers, &error)) {
        run.report.Failed("reach the back office", "servers '" + channel.szServers + "': " + error);
        return false;
    }
    std::string why;
    for (const auto& e : servers) {
        std::string one;
        // One server that accepts is enough, and the rest are not tried. The reasons of those that
        // refuse are joined with "; " and shown only if none accepts.
        if (ProbeEndpoint(e, 2000, &one)) {
            run.report.Done("reach the back office", channel.szServers + " accepts connections");
            return true;
        }
        why += (why.empty() ? "" : "; ") + one;
    }
    run.report.Failed("reach the back office", why + " - is the simulator running?");
    return false;
}

bool CLifeRunner::CreateManager(tagRun& run) const {
    run.pManager = m_plugin.pfnCreateAccessManager();
    if (run.pManager == nullptr) {
        run.report.Failed("create the manager", "CreateAccessManager gave null");
        return false;
    }
    run.report.Done("create the manager");
    // The host object and the dispatcher are made only once a manager exists, because the
    // dispatcher's worker calls it. TearDown relies on both being set.
    run.pHost = std::make_unique<CExampleHost>();
    run.pDispatcher = std::make_unique<CDeliveryDispatcher>(run.pManager, m_plugin.pfnAccessNewMessage);
    run.pDispatcher->Start();
    // The sink is installed before Init hands out the callback table, so a message delivered as
    // early as Init finds the dispatcher. The run keeps ownership; the callbacks hold just the
    // plain pointer.
    SetDeliverySink(run.pDispatcher.get());
    return true;
}

void CLifeRunner::Init(tagRun& run) const {
    const tagChannelSettings& channel = m_settings.channel;
    int rcInit = run.pManager->Init(run.transGbk.c_str(), &run.cmd, HostCallbackTable());
    // This flag decides whether the configuration and Start steps run. After a failed Init the run
    // goes straight to TearDown.
    run.bInit = rcInit == 0;
    if (run.bInit) {
        run.report.Done("init", "Init gave 0 (load model " + std::to_string(channel.iLoadModel) + ")");
        run.pConfig = run.pManager->GetConfig();
        return;
    }
    std::string why = "Init gave " + std::to_string(rcInit) + " (see the error lines above)";
    // The plug-in names only the file; the host knows where it looked.
    std::string xml = ExecutableDirectory() + "/StartOfferBat/TransParam.xml";
    // The file is looked at only after Init has failed and only for a nonzero load model. It adds
    // a hint to the message and has no say in whether Init is tried.
    if (channel.iLoadModel != 0 && access(xml.c_str(), R_OK) != 0) {
        why += "; load model " + std::to_string(channel.iLoadModel) + " reads " + xml + ", which is not there";
    }
    run.report.Failed("init", why);
}

void CLifeRunner::ShowOfferParameters(tagRun& run) const {
    if (run.pConfig == nullptr) {
        run.report.Failed("offer parameters", "GetConfig gave null after a successful Init");
        return;
    }
    auto entries = ReadChannelEntries(run.pConfig, run.transGbk);
    Show("channel section [" + m_settings.channel.szTransName + "]:");
    for (const auto& e : entries) {
        // Entries that the channel section does not hold are left out, so the list shows what is
        // really there.
        if (e.bPresent) Show("  " + e.szKey + " = " + e.szValue);
    }
    bool bTransplat = false;
    bool bExchange = false;
    // Kept in the run because ShowPublishedTables decides from it which tables to expect, so this
    // step must come first.
    run.transplat = EntryValue(entries, "transplat_type", &bTransplat);
    std::string exchange = EntryValue(entries, "en_exchange_type", &bExchange);
    bool bTradeDll = false;
    std::string tradeDll = EntryValue(entries, "trade_dll", &bTradeDll);
    // Either of the two entries is enough. The step fails only when both are absent; an entry that
    // is present but empty still counts as found.
    if (!bTransplat && !bExchange) {
        run.report.Failed("offer parameters",
                          "the channel section holds no offer parameters "
                          "(neither transplat_type nor en_exchange_type)");
        return;
    }
    bool bDesc = false;
    std::string desc = EntryValue(entries, "channel_desc", &bDesc);
    run.report.Done("offer parameters", "transplat_type '" + run.transplat + "', en_exchange_type '" + exchange +
                                            "', trade_dll '" + tradeDll + "'" +
                                            (bDesc ? ", channel_desc '" + desc + "'" : std::string()));
}

// The plug-in builds no table for a platform type of exactly F (in either
// case), no branch table for one that begins with E, and no seat tables for
// one that begins with E or A.
void CLifeRunner::ShowPublishedTables(tagRun& run) const {
    if (run.pConfig == nullptr) return;
    tagTablesView tables = ReadPublishedTables(run.pConfig, run.transGbk);
    Show("published tables:");
    for (const auto& l : tables.lines) Show("  " + l);
    const std::string& transplat = run.transplat;
    // The whole value is compared here, while E and A below are matched by the first character
    // only. "FE" is therefore not excused from any table.
    bool bNoTables = transplat == "F" || transplat == "f";
    // An empty type gives a null character, which matches neither letter, so both kinds of table
    // are then expected.
    char t = transplat.empty() ? '\0' : transplat[0];
    bool bNeedBranches = !bNoTables && t != 'E';
    bool bNeedSeats = !bNoTables && t != 'E' && t != 'A';
    std::string why;
    std::string detail;
    // For the type "A1" with 12 branch rows, the detail becomes "branch_count 12, seat tables not
    // needed", and the type is added at the end to explain the exception. For "E1" neither kind of
    // table is needed, and the step succeeds without looking at the counts.
    if (!bNeedBranches) {
        detail = "branch_info not needed";
    } else if (!tables.bBranchPublished || tables.iBranchCount <= 0) {
        // A table that is published without rows counts as missing, just like one that is not
        // published.
        why = "branch_info not published with rows";
    } else {
        detail = "branch_count " + std::to_string(tables.iBranchCount);
    }
    if (!bNeedSeats) {
        detail += ", seat tables not needed";
    } else if (!tables.bSeatsPublished || tables.iSeatsCount <= 0) {
        // Both shortages are collected before reporting, so a run that lacks branches and seats
        // names both in one line. The detail gathered so far is dropped once a reason exists.
        why += std::string(why.empty() ? "" : ", ") + "seats_point/seatno_int not published with rows";
    } else {
        detail += ", seats_count " + std::to_string(tables.iSeatsCount);
    }
    if (!why.empty()) {
        run.report.Failed("published tables", why);
    } else {
        run.report.Done("published tables",
                        detail + (bNeedBranches && bNeedSeats ? "" : " for transplat_type '" + transplat + "'"));
    }
}

// "wt" is the host's to give: with it the plug-in sets the subsystem online
// again after it restores the push connection.
void CLifeRunner::SetWt(tagRun& run) const {
    const tagChannelSettings& channel = m_settings.channel;
    // Without a wt value in the channel settings the plug-in's entry is left as it is. The entry
    // is set before Start, and DropAndReconnect reads it back from the configuration.
    if (run.pConfig == nullptr || !channel.bHasWt) return;
    run.pConfig->SetInt(run.transGbk.c_str(), "wt", channel.iWt);
    Show("channel entry wt = " + std::to_string(channel.iWt) + " set by the host");
}

void CLifeRunner::Start(tagRun& run) const {
    int rcStart = run.pManager->Start(run.pHost.get());
    // A wrong number of table requests fails the step below but leaves this flag set, because the
    // channel is running and the later steps, sign-out among them, still apply.
    run.bStarted = rcStart == 0;
    if (!run.bStarted) {
        run.report.Failed("start", "Start gave " + std::to_string(rcStart));
    } else if (run.pHost->FunctionTableRequests() != 1) {
        run.report.Failed("start", "Start asked for the host's function table " +
                                       std::to_string(run.pHost->FunctionTableRequests()) + " times, expected once");
    } else {
        run.report.Done("start", "Start gave 0 and took the host's function table");
    }
}

// The command is judged by what comes back through the deliver function: the worker unpacks it,
// takes its refbusi_code and appends that to the counts, where this method compares it with
// expect.
void CLifeRunner::SignCommand(tagRun& run, const std::string& step, int iCode, const std::string& expect) const {
    CDeliveryDispatcher& dispatcher = *run.pDispatcher;
    // The code is written into a copy, so the record in the run stays as it was filled and the
    // next sign command starts from the same values.
    tagAccessCmd signCmd = run.cmd;
    WriteCmdInt(&signCmd, kOffsetCmdCode, iCode);
    // Read before sending, because the delivery may be handled before the wait begins. For the
    // first command it is 0 and the wait ends at size 1; after one delivery it is 1, and the next
    // command is read from index 1.
    size_t iSeen = dispatcher.Counts().signCodes.size();
    run.pManager->SendLoginCommand(&signCmd, 0);
    bool bGot = dispatcher.WaitFor([&](const tagDeliveryCounts& c) { return c.signCodes.size() > iSeen; },
                                   m_settings.messageWait);
    if (!bGot) {
        run.report.Failed(step, "no sign command was delivered for code " + std::to_string(iCode));
        return;
    }
    // Entries are only appended, so the index is still right in this later snapshot even if more
    // commands have arrived since the wait ended.
    std::string code = dispatcher.Counts().signCodes[iSeen];
    if (code != expect) {
        run.report.Failed(step, "the delivered command holds refbusi_code '" + code + "', expected '" + expect + "'");
    } else {
        run.report.Done(step, "command " + std::to_string(iCode) + " delivered with refbusi_code " + code);
    }
}

// Record numbers: the answer comes back through the deliver function.
void CLifeRunner::RecordNumbers(tagRun& run) const {
    CDeliveryDispatcher& dispatcher = *run.pDispatcher;
    size_t iSeen = dispatcher.Counts().recordAnswers.size();
    // A positive handle means only that the request was sent. The result comes later, when the
    // worker passes the answer to OnRecordProcessedNoAns and stores what that returns.
    int handle = run.pManager->RecordProcessedNo(1, "100", "200", 2);
    if (handle <= 0) {
        run.report.Failed("record numbers", "RecordProcessedNo gave " + std::to_string(handle));
    } else if (!dispatcher.WaitFor([&](const tagDeliveryCounts& c) { return c.recordAnswers.size() > iSeen; },
                                   m_settings.messageWait)) {
        run.report.Failed("record numbers", "sent (handle " + std::to_string(handle) + ") but no answer arrived");
    } else {
        int n = dispatcher.Counts().recordAnswers[iSeen];
        // Zero counts as a failure too: an answer that arrived must hold at least one element.
        if (n > 0) {
            run.report.Done("record numbers", "send handle " + std::to_string(handle) + ", the answer holds " +
                                                  std::to_string(n) + " element(s)");
        } else {
            run.report.Failed("record numbers", "OnRecordProcessedNoAns gave " + std::to_string(n));
        }
    }
}

// The online check: the simulator pushes it, the host answers it.
void CLifeRunner::OnlineCheck(tagRun& run) const {
    CDeliveryDispatcher& dispatcher = *run.pDispatcher;
    CStepReport& report = run.report;
    if (!m_settings.bHasControl) {
        report.Failed("online check", "no simulator control port given (--control)");
        return;
    }
    size_t iChecks = dispatcher.Counts().onlineChecks.size();
    std::string reply;
    std::string error;
    int iRequests = -1;
    // The chain below does the work inside its conditions: each test carries out the next action,
    // and the first that fails gives the step's single report line. Changing the order of the
    // tests changes the order of the actions.
    if (!RequestCount(m_settings.control, &iRequests, &error)) {
        report.Failed("online check", error);
    } else if (!SendControlCommand(m_settings.control, kControlPushOnlineCheck, kControlTimeoutMs, &reply, &error)) {
        report.Failed("online check", error);
    } else if (!ControlReached(reply, &error)) {
        report.Failed("online check", std::string(kControlPushOnlineCheck) + ": " + error);
    } else if (!dispatcher.WaitFor([&](const tagDeliveryCounts& c) { return c.onlineChecks.size() > iChecks; },
                                   m_settings.messageWait)) {
        report.Failed("online check", "the simulator pushed a check but none reached the host");
    } else if (!dispatcher.Counts().onlineChecks[iChecks]) {
        report.Failed("online check", "CheckOnline gave false");
    } else if (!WaitForRequests(m_settings.control, iRequests, m_settings.messageWait, &error)) {
        report.Failed("online check", "CheckOnline gave true, but " + error);
    } else {
        report.Done("online check",
                    "pushed by the simulator, answered with CheckOnline; the answer reached the back office");
    }
}

void CLifeRunner::DropAndReconnect(tagRun& run) const {
    CStepReport& report = run.report;
    // Taken before the drop command, so a reconnect that is quicker than the wait is still
    // noticed. If the subsystem was set online once during Start, this is 1 and a second call is
    // needed.
    int iOnline = run.pHost->OnlineCount();
    std::string reply;
    std::string error;
    // Read from the configuration rather than the channel file, so it is the value the plug-in
    // itself has. Testing it before the drop avoids waiting the full time for a call that would
    // not come.
    bool bWt = run.pConfig != nullptr && run.pConfig->GetInt(run.transGbk.c_str(), "wt", 0) != 0;
    if (!m_settings.bHasControl) {
        report.Failed("drop and reconnect", "no simulator control port given (--control)");
    } else if (!bWt) {
        report.Failed("drop and reconnect",
                      "the channel's wt entry is 0: the plug-in would reconnect "
                      "without setting the subsystem online");
    } else if (!SendControlCommand(m_settings.control, kControlDropPush, kControlTimeoutMs, &reply, &error)) {
        report.Failed("drop and reconnect", error);
    } else if (!ControlReached(reply, &error)) {
        report.Failed("drop and reconnect", std::string(kControlDropPush) + ": " + error);
    } else if (!run.pHost->WaitForOnline(iOnline, m_settings.reconnectWait)) {
        report.Failed("drop and reconnect",
                      "the push connection was dropped; the subsystem was not set "
                      "online again within " +
                          std::to_string(m_settings.reconnectWait.count() / 1000) + " s");
    } else {
        r7sdk::IR7Connection* pPush = run.pManager->GetConnection(0);
        int status = pPush != nullptr ? pPush->GetStatus() : 0;
        // Being set online is not taken as proof of the connection, so its registered bit is
        // checked as well. A null connection gives status 0 and fails the same test; other bits in
        // the status do not matter.
        if ((status & r7sdk::kStatusRegistered) == 0) {
            report.Failed("drop and reconnect",
                          "set online, but the push connection's status is " + std::to_string(status));
        } else {
            report.Done("drop and reconnect", "the push connection came back and the subsystem was set online");
        }
    }
}

// The order is the point here: stop the channel, finish the queued deliveries, uninitialise, free,
// and only then remove the sink. This method needs a manager and a dispatcher, which Run ensures
// by returning early without them.
void CLifeRunner::TearDown(tagRun& run) const {
    // A reference to the run's own pointer, so that FreeAccessManager gets its address and can set
    // it to null; a copy would leave the run with a stale pointer.
    CAccessManagerInterface*& pManager = run.pManager;
    pManager->Stop();
    run.report.Done("stop");
    // No manager call from the delivery worker may overlap Uninit.
    run.pDispatcher->Close();
    pManager->Uninit();
    // The manager object itself still exists between Uninit and FreeAccessManager, so it can be
    // asked whether its configuration is gone.
    if (pManager->GetConfig() != nullptr) {
        run.report.Failed("uninit", "the configuration is still there after Uninit");
    } else {
        run.report.Done("uninit");
    }
    m_plugin.pfnFreeAccessManager(&pManager);
    // Cleared after the manager is freed, yet before Run returns and destroys the dispatcher, so
    // the callbacks are not left with a pointer to a dead object.
    SetDeliverySink(nullptr);
    if (pManager != nullptr) {
        run.report.Failed("free", "FreeAccessManager left the host's pointer set");
    } else {
        run.report.Done("free");
    }
}

}  // namespace orvo_host
