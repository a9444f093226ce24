/*
 * Text to be shown is masked first, then split at line feeds, escaped and handed to the installed
 * writer or standard output. One mutex guards the secrets and the writer and stays held until the
 * last part is out, so the parts of a multi-line text stay together.
 */
#include "tools/host/Console.h"

#include <cstdio>

#include "tools/host/PasswordMask.h"

namespace orvo_host {

CConsole& CConsole::Instance() {
    static CConsole console;
    return console;
}

void CConsole::SetSecrets(std::vector<std::string> secrets) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_secrets = std::move(secrets);
}

// The writer gets a line without its line feed and runs while the mutex is held, so it must not
// call back into this object.
void CConsole::SetWriter(std::function<void(const std::string&)> writer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writer = std::move(writer);
}

void CConsole::Line(const std::string& tag, const std::string& utf8) {
    std::string text = MaskPasswordMembers(utf8);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& secret : m_secrets) {
        // Masking comes before the split and before PrintableText: a secret in the local code page
        // would no longer match once its bytes had become \xNN.
        text = MaskSecret(text, secret);
    }
    // Plug-in texts may end with a line feed; that is no extra empty line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // For "a\nb" (size 3) the first pass prints "a" and sets i to 2, the second prints "b" and
    // sets i to 4, which ends the loop. An empty text still prints one line.
    size_t i = 0;
    do {
        size_t j = text.find('\n', i);
        std::string part = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        std::string out = tag.empty() ? PrintableText(part) : tag + " " + PrintableText(part);
        if (m_writer) {
            m_writer(out);
        } else {
            std::fputs(out.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        i = j == std::string::npos ? text.size() + 1 : j + 1;
    } while (i <= text.size());
}

namespace {

// Length of the UTF-8 sequence at p (1 to 4), or 0 when it is not one.
size_t Utf8SequenceLength(const unsigned char* p, size_t iLeft) {
    unsigned char c = p[0];
    size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || n > iLeft) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xc0) != 0x80) return 0;
    }
    return n;
}

}  // namespace

std::string PrintableText(const std::string& bytes) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = p[i];
        if (c == '\t' || (c >= 0x20 && c < 0x7f)) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0x80) {
            size_t n = Utf8SequenceLength(p + i, bytes.size() - i);
            if (n > 0) {
                out.append(bytes, i, n);
                i += n;
                continue;
            }
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out.append(hex);
        ++i;
    }
    return out;
}

}  // namespace orvo_host
