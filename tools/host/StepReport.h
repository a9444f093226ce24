// The summary of one run: a line per step, done or failed and why. The host
// exits 0 only when every step it took is done.
#ifndef ORVO_HOST_STEP_REPORT_H
#define ORVO_HOST_STEP_REPORT_H

#include <string>
#include <vector>

namespace orvo_host {

struct tagStepResult {
    std::string szStep;
    bool bDone;
    std::string szDetail;  // what it gave, or why it failed
};

// Each outcome is also shown as it happens, so it reads in order with the
// detail lines around it.
class CStepReport {
public:
    void Done(const std::string& step, const std::string& detail = std::string());
    void Failed(const std::string& step, const std::string& why);
    bool AllDone() const;
    const std::vector<tagStepResult>& Steps() const { return m_steps; }
    // The summary block, one line per step.
    std::vector<std::string> SummaryLines(const std::string& title) const;

private:
    void Add(tagStepResult r);

    std::vector<tagStepResult> m_steps;
};

}  // namespace orvo_host

#endif  // ORVO_HOST_STEP_REPORT_H
