// orvo-host: the example host. Loads the access plug-in by path, runs one
// whole channel life against the back office (the simulator) and ends with a
// summary. Exit status: 0 every step done, 1 a step failed, 2 bad input
// (arguments, channel file, plug-in that does not load).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/host/AccessCmdRecord.h"
#include "tools/host/ChannelFile.h"
#include "tools/host/Console.h"
#include "tools/host/HostOptions.h"
#include "tools/host/LifeRunner.h"
#include "tools/host/PasswordMask.h"
#include "tools/host/PluginLibrary.h"
#include "tools/host/StepReport.h"
#include "tools/host/TextCodec.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "orvo-host: %s\n", why.c_str());
    return 2;
}

int RunHost(int argc, char** argv) {
    using namespace orvo_host;
    PrepareTextCodec();
    std::vector<std::string> args(argv + 1, argv + argc);
    tagHostOptions options;
    std::string error;
    if (!ParseHostOptions(args, ExecutableDirectory(), &options, &error)) {
        std::fputs(HostUsage(), stderr);
        return Fail(error);
    }
    if (options.bHelp) {
        std::fputs(HostUsage(), stdout);
        return 0;
    }

    tagChannelSettings channel;
    if (!CChannelFile::Load(
            options.szChannelPath, [](const char* name) { return std::getenv(name); }, &channel, &error)) {
        return Fail(error);
    }
    if (!options.szServers.empty()) {
        channel.szServers = options.szServers;
        // The file's values were checked with it; the override is checked here
        // so that it too is bad input, not a failed step.
        tagAccessCmd trial;
        if (!FillAccessCmd(channel, &trial, &error)) return Fail("--servers '" + options.szServers + "': " + error);
    }
    if (options.bLoadModelGiven) channel.iLoadModel = options.iLoadModel;

    // From here on nothing the host prints shows the password.
    std::vector<std::string> secrets{channel.szOpPassword};
    std::string gbkPassword;
    if (Utf8ToGbk(channel.szOpPassword, &gbkPassword) && gbkPassword != channel.szOpPassword) {
        secrets.push_back(gbkPassword);
    }
    CConsole::Instance().SetSecrets(secrets);

    tagLifeSettings life;
    life.channel = channel;
    life.bDrop = options.bDrop;
    if (!options.szControl.empty()) {
        std::vector<tagEndpoint> control;
        if (!ParseEndpoints(options.szControl, &control, &error) || control.size() != 1) {
            return Fail("--control '" + options.szControl + "': " + (error.empty() ? "one host:port" : error));
        }
        life.bHasControl = true;
        life.control = control[0];
    }

    CPluginLibrary plugin;
    if (!plugin.Open(options.szPluginPath, &error)) {
        return Fail(error);
    }

    std::string title = "channel " + channel.szTransName + ", load model " + std::to_string(channel.iLoadModel) +
                        (options.bDrop ? ", with --drop" : "");
    CConsole& console = CConsole::Instance();
    console.Line("[host]", "plug-in " + options.szPluginPath);
    console.Line("[host]", "channel file " + options.szChannelPath + ": " + title + ", servers " + channel.szServers +
                               ", operator " + channel.szOperatorNo + ", op_password " + kPasswordMask + " (from " +
                               channel.szPasswordSource + ")");

    CStepReport report;
    report.Done("load the plug-in", "5 exports found");
    CLifeRunner runner(plugin, life);
    runner.Run(&report);

    for (const std::string& line : report.SummaryLines(title)) {
        console.Line("", line);
    }
    return report.AllDone() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunHost(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo-host: unexpected failure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "orvo-host: unexpected failure\n");
    }
    return 1;
}
