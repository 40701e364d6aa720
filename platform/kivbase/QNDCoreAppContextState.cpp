// The application's state that pages ask about (foreground or background, the splash screen, the
// status bar and the user agent) and the status-bar colour of its window manager.
#include "platform/kivbase/QNDCoreAppContext.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/uikit/web/UIWebView.h"

long QNDCoreAppContext::appStatus() const
{
    std::lock_guard guard(m_stateLock);
    return m_appStatus;
}

void QNDCoreAppContext::setAppStatus(long status)
{
    std::lock_guard guard(m_stateLock);
    m_appStatus = status;
}

bool QNDCoreAppContext::splashClosed() const
{
    std::lock_guard guard(m_stateLock);
    return m_splashClosed;
}

void QNDCoreAppContext::doCloseSplashscreen()
{
    std::lock_guard guard(m_stateLock);
    m_splashClosed = true;
    ++m_splashCloses;
}

size_t QNDCoreAppContext::closeSplashscreenCount() const
{
    std::lock_guard guard(m_stateLock);
    return m_splashCloses;
}

long QNDCoreAppContext::statusBarMode() const
{
    std::lock_guard guard(m_stateLock);
    return m_statusBarMode;
}

void QNDCoreAppContext::setStatusBarMode(long mode)
{
    std::lock_guard guard(m_stateLock);
    m_statusBarMode = mode;
}

long QNDCoreAppContext::statusBarStyle() const
{
    std::lock_guard guard(m_stateLock);
    return m_statusBarStyle;
}

void QNDCoreAppContext::setStatusBarStyle(long style)
{
    std::lock_guard guard(m_stateLock);
    m_statusBarStyle = style;
}

rt::Ref<UIColor> QNDCoreAppContext::statusBarColor() const
{
    std::lock_guard guard(m_stateLock);
    return rt::dynamicCast<UIColor>(m_statusBarColor);
}

void QNDCoreAppContext::setStatusBarColor(rt::Ref<UIColor> color)
{
    std::lock_guard guard(m_stateLock);
    m_statusBarColor = std::move(color);
}

rt::Ref<NSString> QNDCoreAppContext::userAgent() const
{
    {
        std::lock_guard guard(m_stateLock);
        if (m_customUserAgent)
            return nsstr(*m_customUserAgent);
    }
    return nsstr(UIWebView::userAgent());
}

void QNDCoreAppContext::setCustumUserArgent(std::string_view agent, bool check)
{
    std::string chosen(agent);
    std::string_view standard = UIWebView::kDefaultUserAgent;
    if (check && chosen.find(standard) == std::string::npos)
        chosen = std::string(standard) + (chosen.empty() ? "" : " ") + chosen;
    {
        std::lock_guard guard(m_stateLock);
        m_customUserAgent = chosen;
    }
    UIWebView::setUserAgent(chosen);
}
