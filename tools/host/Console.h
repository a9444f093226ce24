// Where everything the host shows goes: one line at a time, whole lines
// never interleaved, passwords masked on the way. The plug-in calls the
// host's callbacks from many threads at once, so writing is serialised here.
#ifndef ORVO_HOST_CONSOLE_H
#define ORVO_HOST_CONSOLE_H

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvo_host {

class CConsole {
public:
    static CConsole& Instance();

    // Texts that must never be shown (the operator password, in UTF-8 and
    // in the local code page); every printed line is masked against them.
    void SetSecrets(std::vector<std::string> secrets);
    // Replaces standard output, for tests; an empty writer restores it.
    void SetWriter(std::function<void(const std::string&)> writer);

    // Prints "tag text" per line of the UTF-8 text, password members and
    // secrets masked, control bytes shown escaped.
    void Line(const std::string& tag, const std::string& utf8);

private:
    CConsole() = default;

    std::mutex m_mutex;
    std::vector<std::string> m_secrets;
    std::function<void(const std::string&)> m_writer;
};

// Bytes made safe for a terminal: valid UTF-8 and tabs stay, every other
// control byte and every byte that is not UTF-8 becomes \xNN.
std::string PrintableText(const std::string& bytes);

}  // namespace orvo_host

#endif  // ORVO_HOST_CONSOLE_H
