// The engine's in-app browser: a controller that loads one web page. Headless, it records the URLs
// it was asked to load; closing it (a person's tap, or a test's close()) tells the delegate
// webviewWillClosed: with the browser.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

#include <string>
#include <vector>

class JZH5ScreenAdvertisingBrowser final : public UIViewController {
    RT_CLASS(JZH5ScreenAdvertisingBrowser, UIViewController)
public:
    JZH5ScreenAdvertisingBrowser() = default;
    // Held weakly.
    void setDelegate(const rt::Id& delegate) { m_delegate = rt::Weak<rt::Object>(delegate); }
    void loadURL(std::string url) { m_loads.push_back(std::move(url)); }
    const std::vector<std::string>& loadedURLs() const { return m_loads; }
    void close();
    // Test side: every browser made in the process that is still alive, oldest first.
    static std::vector<rt::Ref<JZH5ScreenAdvertisingBrowser>> liveBrowsers();
    ~JZH5ScreenAdvertisingBrowser() override;

private:
    rt::Weak<rt::Object> m_delegate;
    std::vector<std::string> m_loads;
    bool m_registered { false };
    friend rt::Ref<JZH5ScreenAdvertisingBrowser> makeAdvertisingBrowser();
};

// Makes a browser that liveBrowsers() lists.
rt::Ref<JZH5ScreenAdvertisingBrowser> makeAdvertisingBrowser();
