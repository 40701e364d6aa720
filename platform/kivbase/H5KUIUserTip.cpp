#include "platform/kivbase/H5KUIUserTip.h"

#include "platform/base/NSLog.h"

#include <mutex>

namespace {
std::mutex g_userTipLock;
std::vector<std::string> g_tips;
} // namespace

void H5KUIUserTip::showFeatureNotFound(const rt::Ref<NSString>& feature)
{
    std::string tip = "Feature not found: " + (feature ? feature->utf8() : std::string());
    NSLog(tip);
    std::lock_guard guard(g_userTipLock);
    // Only the latest tips are kept: a page that keeps asking for a missing feature must not grow
    // the process.
    constexpr size_t kKept = 64;
    if (g_tips.size() == kKept)
        g_tips.erase(g_tips.begin());
    g_tips.push_back(std::move(tip));
}

std::vector<std::string> H5KUIUserTip::shownTips()
{
    std::lock_guard guard(g_userTipLock);
    return g_tips;
}

void H5KUIUserTip::clearShownTips()
{
    std::lock_guard guard(g_userTipLock);
    g_tips.clear();
}

RT_IMPLEMENT(H5KUIUserTip)
{
    cls.classMethod<&H5KUIUserTip::showFeatureNotFound>("showFeatureNotFound:");
}
