#include "platform/kivbase/JZH5ScreenAdvertisingBrowser.h"

#include "platform/runtime/Message.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex g_advertisingBrowserLock;
std::vector<JZH5ScreenAdvertisingBrowser*>& trackedBrowsers()
{
    static std::vector<JZH5ScreenAdvertisingBrowser*> browsers;
    return browsers;
}
} // namespace

rt::Ref<JZH5ScreenAdvertisingBrowser> makeAdvertisingBrowser()
{
    auto browser = rt::make<JZH5ScreenAdvertisingBrowser>();
    browser->allowRevival();
    std::lock_guard guard(g_advertisingBrowserLock);
    trackedBrowsers().push_back(browser.get());
    browser->m_registered = true;
    return browser;
}

JZH5ScreenAdvertisingBrowser::~JZH5ScreenAdvertisingBrowser()
{
    if (!m_registered)
        return;
    std::lock_guard guard(g_advertisingBrowserLock);
    std::erase(trackedBrowsers(), this);
}

std::vector<rt::Ref<JZH5ScreenAdvertisingBrowser>> JZH5ScreenAdvertisingBrowser::liveBrowsers()
{
    std::lock_guard guard(g_advertisingBrowserLock);
    std::vector<rt::Ref<JZH5ScreenAdvertisingBrowser>> out;
    for (auto* browser : trackedBrowsers()) {
        // A browser whose last reference just went is still listed until its destructor runs.
        if (browser->tryRetainIfAlive())
            out.emplace_back(browser, rt::Adopt::Yes);
    }
    return out;
}

void JZH5ScreenAdvertisingBrowser::close()
{
    rt::Ref<JZH5ScreenAdvertisingBrowser> keep(this);
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate.get(), rt::sel("webviewWillClosed:")))
        rt::send<void>(delegate, rt::sel("webviewWillClosed:"), this);
}

RT_IMPLEMENT(JZH5ScreenAdvertisingBrowser)
{
    cls.method<&JZH5ScreenAdvertisingBrowser::close>("close");
}
