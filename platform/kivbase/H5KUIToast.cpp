#include "platform/kivbase/H5KUIToast.h"

#include "platform/base/NSLog.h"

#include <mutex>

namespace {
// Enough to look back on; a page that toasts in a loop must not grow the process.
constexpr size_t kKept = 64;
std::mutex g_toastLock;
std::vector<H5KUIToast::Shown> g_shown;
} // namespace

void H5KUIToast::show(const rt::Ref<NSString>& text, long verticalAlignment)
{
    std::string utf8 = text ? text->utf8() : std::string();
    NSLog("Toast: " + utf8);
    std::lock_guard guard(g_toastLock);
    if (g_shown.size() == kKept)
        g_shown.erase(g_shown.begin());
    g_shown.push_back({ std::move(utf8), verticalAlignment });
}

std::vector<H5KUIToast::Shown> H5KUIToast::shownToasts()
{
    std::lock_guard guard(g_toastLock);
    return g_shown;
}

void H5KUIToast::clearShownToasts()
{
    std::lock_guard guard(g_toastLock);
    g_shown.clear();
}

RT_IMPLEMENT(H5KUIToast)
{
    cls.classMethod<&H5KUIToast::show>("show:withVerticalAlignment:");
}
