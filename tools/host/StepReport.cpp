#include "tools/host/StepReport.h"

#include <algorithm>

#include "tools/host/Console.h"

namespace orvo_host {

void CStepReport::Add(tagStepResult r) {
    CConsole::Instance().Line(r.bDone ? "[step done]" : "[step FAILED]",
                              r.szStep + (r.szDetail.empty() ? std::string() : ": " + r.szDetail));
    m_steps.push_back(std::move(r));
}

void CStepReport::Done(const std::string& step, const std::string& detail) { Add({step, true, detail}); }

void CStepReport::Failed(const std::string& step, const std::string& why) { Add({step, false, why}); }

bool CStepReport::AllDone() const {
    if (m_steps.empty()) return false;
    for (const auto& s : m_steps) {
        if (!s.bDone) return false;
    }
    return true;
}

std::vector<std::string> CStepReport::SummaryLines(const std::string& title) const {
    size_t iWidth = 0;
    size_t iDone = 0;
    for (const auto& s : m_steps) {
        iWidth = std::max(iWidth, s.szStep.size());
        if (s.bDone) ++iDone;
    }
    std::vector<std::string> lines;
    lines.push_back("== summary: " + title + " ==");
    for (const auto& s : m_steps) {
        std::string line = s.bDone ? "  done    " : "  FAILED  ";
        line += s.szStep;
        if (!s.szDetail.empty()) line += std::string(iWidth - s.szStep.size() + 2, ' ') + s.szDetail;
        lines.push_back(line);
    }
    lines.push_back("== " + std::to_string(iDone) + " of " + std::to_string(m_steps.size()) +
                    " steps done: " + (AllDone() ? "all done" : "FAILED") + " ==");
    return lines;
}

}  // namespace orvo_host
