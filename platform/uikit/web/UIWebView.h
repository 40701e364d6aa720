// The legacy web view, headless: it loads a page (a file, http(s) through libcurl, "about:blank",
// or a text or data given to it), takes its title and runs its scripts in order in a fresh script
// context per top-level load, with a small window/document/location/navigator/timers/console
// environment. It paints its document plainly: canvas colour and text (WebDocumentPicture.h).
//
// Delegate protocol "UIWebViewDelegate", each message sent only when the delegate answers it, always
// on the main thread:
//   - (BOOL)webView:shouldStartLoadWithRequest:navigationType:  "B@:@@q"; refusing drops the navigation
//   - (void)webViewDidStartLoad:
//   - (void)webViewDidFinishLoad:
//   - (void)webView:didFailLoadWithError:                       NSURLErrorDomain errors
// A top-level load runs: the offer (inside the load call that asked; a page's own navigations are
// offered in the main turn after the script that asked), then in later main turns
// webViewDidStartLoad:, the fetch, and either webView:didFailLoadWithError: or: a fresh context,
// webView:didCreateJavaScriptContext:forFrame: sent to the internal WebView object (when it answers
// it), the title, the scripts in order, readyState "interactive" with DOMContentLoaded, then
// "complete" with window's load, then webViewDidFinishLoad:. A navigation that only changes the
// fragment of the current page is offered too, then moves location.hash without a load. A URL of a
// scheme nothing here loads fails with NSURLErrorUnsupportedURL without a start, leaving the current
// load alone. A new navigation or stopLoading ends a load that reported its start with
// NSURLErrorCancelled; one that had not started yet is dropped silently.
//
// Threads: main thread only. http(s) transfers run on a global queue and answer on the main queue.
// Lifetime: releasing the web view cancels its load and timers without telling the delegate; the
// page's script context is let go of in a later main turn, so the web view may be released from
// inside one of its page's native functions.
#pragma once

#include "platform/uikit/UIView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JSContext;
class NSData;
class NSError;
class NSString;
class NSURL;
class NSURLRequest;
class UIWebDocumentView;

namespace webpage {
class WebPage;
struct Resource;
} // namespace webpage

// Why a navigation happens, as the platform numbers it.
enum UIWebViewNavigationType : int64_t {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// Kinds of text a web view would turn into links; stored only, as nothing is rendered.
enum UIDataDetectorTypes : uint64_t {
    UIDataDetectorTypeNone = 0,
    UIDataDetectorTypePhoneNumber = 1 << 0,
    UIDataDetectorTypeLink = 1 << 1,
    UIDataDetectorTypeAddress = 1 << 2,
    UIDataDetectorTypeCalendarEvent = 1 << 3,
    UIDataDetectorTypeAll = ~0ull,
};

class UIWebView final : public UIView {
    RT_CLASS(UIWebView, UIView)
public:
    // What a page's navigator.userAgent answers and what http requests carry unless the process
    // sets another: the phone's own web view text.
    static constexpr std::string_view kDefaultUserAgent
        = "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) "
          "AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";

    UIWebView();
    explicit UIWebView(CGRect frame);
    ~UIWebView() override;

    // The process-wide user agent of pages loaded from now on.
    static void setUserAgent(std::string_view userAgent);
    static std::string userAgent();

    rt::Id delegate() const { return m_delegate.lock(); }
    // Held weakly, as on the platform.
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    void loadRequest(const rt::Ref<NSURLRequest>& request);
    // The text as an HTML page at `baseURL` ("about:blank" when nothing).
    void loadHTMLString(const rt::Ref<NSString>& string, const rt::Ref<NSURL>& baseURL);
    // The bytes as a document of `MIMEType` in `textEncodingName` (UTF-8 when nothing) at `baseURL`;
    // only HTML documents run scripts.
    void loadData(const rt::Ref<NSData>& data, const rt::Ref<NSString>& MIMEType,
        const rt::Ref<NSString>& textEncodingName, const rt::Ref<NSURL>& baseURL);
    void stopLoading();
    // Loads the current history entry again (navigation type reload, or form resubmitted for a POST).
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // From the moment a navigation is allowed until its finish or failure.
    bool isLoading() const;
    // The request of the page on show (its URL after redirects and fragment moves); nothing before
    // the first page.
    rt::Ref<NSURLRequest> request() const;

    // Runs `script` in the current page at once and answers the platform's text of the result:
    // strings, numbers and booleans as JavaScript prints them; "" for anything else and for a script
    // that throws (the exception is swallowed).
    rt::Ref<NSString> stringByEvaluatingJavaScriptFromString(const rt::Ref<NSString>& script);
    // The same in UTF-8, for callers that hold the script as UTF-8 already: a script and its
    // answer cross no UTF-16 string.
    std::string evaluateScript(std::string_view script);

    // A style sheet of the web view's own, read after the document's sheets wherever the page is
    // painted (docs/design.md "The legacy web view" says what is painted); it applies at once.
    void setUserStyleSheet(std::string_view css);
    const std::string& userStyleSheet() const;

    // A plain view for now: nothing scrolls in a web view that does not render.
    rt::Ref<UIView> scrollView() const { return m_scrollView; }
    rt::Ref<UIWebDocumentView> documentView() const;
    // The current page's script context; an empty "about:blank" page is made for a web view that
    // has loaded nothing yet (no frame-load message is sent for it).
    rt::Ref<JSContext> javaScriptContext();
    // The current page, while there is one (for what it still waits on, such as its timers).
    std::shared_ptr<const webpage::WebPage> page() const { return m_page; }

    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool value) { m_scalesPageToFit = value; }
    bool allowsInlineMediaPlayback() const { return m_allowsInlineMediaPlayback; }
    void setAllowsInlineMediaPlayback(bool value) { m_allowsInlineMediaPlayback = value; }
    bool mediaPlaybackRequiresUserAction() const { return m_mediaPlaybackRequiresUserAction; }
    void setMediaPlaybackRequiresUserAction(bool value) { m_mediaPlaybackRequiresUserAction = value; }
    bool keyboardDisplayRequiresUserAction() const { return m_keyboardDisplayRequiresUserAction; }
    void setKeyboardDisplayRequiresUserAction(bool value) { m_keyboardDisplayRequiresUserAction = value; }
    UIDataDetectorTypes dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(UIDataDetectorTypes types) { m_dataDetectorTypes = types; }

protected:
    void boundsDidChange() override;

private:
    struct Substitute;
    struct HistoryEntry final {
        rt::Ref<NSURLRequest> request;
        // The document itself, for pages given as text or data.
        std::shared_ptr<const Substitute> substitute;
    };
    enum class HistoryAction : uint8_t { Push, Replace, Keep, MoveTo };
    struct Load;
    struct PendingScript;
    // Whether a delegate that never answered a started load learns that it ended.
    enum class CancelReport : uint8_t { ToDelegate, Silently };

    void setUp();
    void navigate(HistoryEntry entry, UIWebViewNavigationType type, HistoryAction action, size_t target = 0);
    bool offer(const rt::Ref<NSURLRequest>& request, UIWebViewNavigationType type);
    void begin(uint64_t loadId);
    void commit(uint64_t loadId, webpage::Resource resource);
    void requestScripts(uint64_t loadId, std::string_view html);
    void scriptArrived(uint64_t loadId, size_t index, webpage::Resource resource);
    void runScripts(uint64_t loadId);
    void finish(uint64_t loadId);
    void fail(const rt::Ref<NSError>& error);
    void cancelLoad(CancelReport report);
    bool isCurrent(uint64_t loadId) const;
    void record(const HistoryEntry& entry, HistoryAction action, size_t target);
    void pageNavigated(rt::Ref<NSURL> url, int kind);
    std::shared_ptr<webpage::WebPage> makePage(rt::Ref<NSURL> url);
    void ensurePage();
    // Lets a page go: its timers stop now, its context in a later main turn.
    static void retire(std::shared_ptr<webpage::WebPage> page);
    void tellDelegate(std::string_view selector);

    rt::Weak<rt::Object> m_delegate;
    rt::Ref<UIView> m_scrollView;
    rt::Ref<UIWebDocumentView> m_documentView;
    std::shared_ptr<webpage::WebPage> m_page;
    rt::Ref<NSURLRequest> m_request;
    std::vector<HistoryEntry> m_history;
    size_t m_historyIndex { 0 };
    std::unique_ptr<Load> m_load;
    uint64_t m_nextLoadId { 1 };
    // Bumped by every offer, so an offer whose delegate started another navigation yields to it.
    uint64_t m_offerTicket { 0 };

    bool m_scalesPageToFit { false };
    bool m_allowsInlineMediaPlayback { false };
    bool m_mediaPlaybackRequiresUserAction { true };
    bool m_keyboardDisplayRequiresUserAction { true };
    UIDataDetectorTypes m_dataDetectorTypes { UIDataDetectorTypePhoneNumber };
};
