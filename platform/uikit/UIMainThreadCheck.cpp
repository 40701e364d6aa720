#include "platform/uikit/UIMainThreadCheck.h"

#include "platform/base/NSLog.h"
#include "platform/dispatch/Thread.h"

#include <algorithm>
#include <mutex>

namespace {

struct ViolationRecord {
    std::mutex lock;
    std::vector<UIMainThreadViolation> sites;
};

ViolationRecord& violationRecord()
{
    // Never destroyed: a background thread may still change a view while the process exits.
    static auto* record = new ViolationRecord;
    return *record;
}

// How deep the calling thread is in checked calls; inner ones record nothing.
thread_local int t_checkedDepth = 0;

void recordViolation(const char* site)
{
    bool first = false;
    {
        auto& record = violationRecord();
        std::lock_guard guard(record.lock);
        auto found = std::find_if(record.sites.begin(), record.sites.end(),
            [site](const UIMainThreadViolation& entry) { return entry.site == site; });
        if (found == record.sites.end()) {
            record.sites.push_back({ site, dsp::currentThreadName(), 1 });
            first = true;
        } else {
            ++found->count;
        }
    }
    if (first)
        NSLog(std::string("Main Thread Checker: UI API called on a background thread: ") + site);
}

} // namespace

UIMainThreadCheck::UIMainThreadCheck(const char* site)
{
    if (dsp::isMainThread())
        return;
    m_counted = true;
    if (t_checkedDepth++ == 0)
        recordViolation(site);
}

UIMainThreadCheck::~UIMainThreadCheck()
{
    if (m_counted)
        --t_checkedDepth;
}

std::vector<UIMainThreadViolation> UIMainThreadViolations()
{
    auto& record = violationRecord();
    std::lock_guard guard(record.lock);
    return record.sites;
}

void UIResetMainThreadViolations()
{
    auto& record = violationRecord();
    std::lock_guard guard(record.lock);
    record.sites.clear();
}
