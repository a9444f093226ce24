// The line commands by which another process drives a running simulator
// (orvo-simulator's control port). One command a line, one answer line each:
// "OK" with what the command reached, or "ERR" with the reason.
//
//   ping                          OK
//   push-online-check [LOGIN]     pushes an online check on LOGIN's push
//                                 connection (every login when none): OK <count>
//   drop push|poll|all [LOGIN]    closes those connections: OK <count>
//   refuse SECONDS                closes every new connection at once for that
//                                 long (0 ends it): OK
//   heartbeats on|off             answer heartbeats or not: OK
//   clients                       OK <registered connections>
//   requests                      OK <requests received so far>
//   quit                          OK, and the simulator ends
//
// LOGIN is the rest of the line, as the client registered it.
#ifndef ORVO_TOOLS_SIMULATOR_SIMULATOR_CONTROL_SERVER_H
#define ORVO_TOOLS_SIMULATOR_SIMULATOR_CONTROL_SERVER_H

#include <string>

#include "tools/simulator/BackOfficeSimulator.h"

namespace orvo_sim {

class CSimulatorControlServer {
public:
    explicit CSimulatorControlServer(CBackOfficeSimulator& simulator) : m_simulator(simulator) {}

    // The answer line (without its line end); bQuit set by "quit".
    std::string Execute(const std::string& strLine, bool& bQuit);

private:
    CBackOfficeSimulator& m_simulator;
};

}  // namespace orvo_sim

#endif  // ORVO_TOOLS_SIMULATOR_SIMULATOR_CONTROL_SERVER_H
