// What web view tests share: a delegate that records what it is told (and can refuse), the
// frame-load message recorded as an event too, a temporary folder for file pages, captured console
// lines and a web view on the virtual clock.
#pragma once

#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/web/UIWebView.h"
#include "platform/uikit/web/WebConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class NSError;

// Records each delegate message as one event text: "should <url> <type>", "start", "finish",
// "fail <code>"; the frame-load message adds "context <location.href>".
class RecordingDelegate final : public rt::Object {
    RT_CLASS_NAMED(RecordingDelegate, "UIKitTestRecordingDelegate", rt::Object)
public:
    bool shouldStart(rt::Ref<UIWebView> webView, rt::Ref<NSURLRequest> request, int64_t type);
    void didStart(rt::Ref<UIWebView> webView);
    void didFinish(rt::Ref<UIWebView> webView);
    void didFail(rt::Ref<UIWebView> webView, rt::Ref<NSError> error);
    void add(std::string event);

    std::vector<std::string> events;
    // Decides offers (allowed when unset) from the shortened URL and the navigation type.
    std::function<bool(const std::string& url, int64_t type)> policy;
    // Runs after each recorded event, e.g. to act in the middle of a load.
    std::function<void(const std::string& event)> onEvent;
    // Makes URLs short and stable in events.
    std::function<std::string(const std::string& url)> shorten;
};

class WebViewTest : public ::testing::Test {
protected:
    WebViewTest();
    ~WebViewTest() override;

    // "file:///…/name" in the test folder.
    std::string fileURL(std::string_view name) const;
    void loadURL(std::string_view url);
    void loadFile(std::string_view name) { loadURL(fileURL(name)); }
    std::string eval(std::string_view script);
    // Turns the main loop until `done` holds; for work that other threads answer.
    static void pumpUntil(const std::function<bool()>& done);
    bool hasEvent(std::string_view event) const;
    std::vector<std::string> consoleTexts() const { return m_console.texts(); }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    webconsole::Capture m_console;
    rt::Ref<RecordingDelegate> m_delegate;
    rt::Ref<UIWebView> m_webView;
    // Prefixes shortened in events: the folder's URL becomes "file:", a server's origin "http:".
    std::vector<std::pair<std::string, std::string>> m_shortenings;
};
