#include "tools/simulator/SimulatorControlServer.h"

#include <cctype>
#include <chrono>

namespace orvo_sim {

namespace {

std::string Trim(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// The first word of text; the rest goes to rest.
std::string Word(const std::string& text, std::string& rest) {
    const std::string trimmed = Trim(text);
    std::size_t end = 0;
    while (end < trimmed.size() && !std::isspace(static_cast<unsigned char>(trimmed[end]))) ++end;
    rest = Trim(trimmed.substr(end));
    return trimmed.substr(0, end);
}

}  // namespace

std::string CSimulatorControlServer::Execute(const std::string& strLine, bool& bQuit) {
    bQuit = false;
    std::string rest;
    const std::string command = Word(strLine, rest);
    if (command == "ping") return "OK";
    if (command == "quit") {
        bQuit = true;
        return "OK";
    }
    if (command == "push-online-check") {
        return "OK " + std::to_string(m_simulator.PushOnlineCheck(rest, ESimTarget::kPush));
    }
    if (command == "drop") {
        std::string login;
        const std::string which = Word(rest, login);
        ESimTarget target;
        if (which == "push") {
            target = ESimTarget::kPush;
        } else if (which == "poll") {
            target = ESimTarget::kPoll;
        } else if (which == "all") {
            target = ESimTarget::kAll;
        } else {
            return "ERR drop wants push, poll or all";
        }
        return "OK " + std::to_string(m_simulator.Drop(login, target));
    }
    if (command == "refuse") {
        std::string extra;
        const std::string seconds = Word(rest, extra);
        if (seconds.empty() || !extra.empty() || seconds.size() > 5 ||
            seconds.find_first_not_of("0123456789") != std::string::npos) {
            return "ERR refuse wants a whole number of seconds";
        }
        m_simulator.RefuseConnections(std::chrono::seconds(std::stoi(seconds)));
        return "OK";
    }
    if (command == "heartbeats") {
        if (rest == "on" || rest == "off") {
            m_simulator.SetAnswerHeartbeats(rest == "on");
            return "OK";
        }
        return "ERR heartbeats wants on or off";
    }
    if (command == "clients") return "OK " + std::to_string(m_simulator.Clients().size());
    if (command == "requests") return "OK " + std::to_string(m_simulator.Requests().size());
    if (command.empty()) return "ERR empty command";
    return "ERR unknown command " + command;
}

}  // namespace orvo_sim
