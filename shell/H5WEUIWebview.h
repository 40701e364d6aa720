// The alternative web engine of a frame, over the legacy web view: it owns the web view, installs
// the page-script bridge ("__jz__vornGo", "__jz_vorn_Command_") in every page's script context,
// injects the engine's script frameworks and the frame's preload scripts, reports load start,
// finish, failure, title, progress and the first rendering to its delegate (the frame), and
// evaluates script for the engine. Messages it does not answer itself go to the web view.
#pragma once

#include "platform/base/NSURLRequest.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/uikit/web/UIWebView.h"

#include <initializer_list>
#include <optional>
#include <string_view>

class H5WEUIWebviewDelegate;

class H5WEUIWebview final : public H5WEWebEngine {
    RT_CLASS(H5WEUIWebview, H5WEWebEngine)
public:
    H5WEUIWebview() = default;
    ~H5WEUIWebview() override;

    rt::Ref<H5WEUIWebview> initWithFrame(CGRect frame, rt::Id params);
    void createWebviewWithFrame(CGRect frame);
    void destoryWebview();
    void reCreateWebviewWithOptions(rt::Id options) override;
    void close() override;
    bool isSupportSyncEvalJs() const override { return true; }

    // Scripts and the page context.
    void onJavaScriptContextCreate(JSContext* context);
    rt::Ref<JSContext> getJavaScriptContext();
    void regVornGo();
    void injectionJavaScript();
    void injectionPerloadJavaScript();
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion) override;
    std::optional<rt::Id> evaluateJavaScriptValue(const NSString& script) override;
    void setJsFrameworkWithJavascript(rt::Ref<NSString> script) override;
    void setJsFramework(rt::Ref<QNDJsFramework> framework) override;
    void ScriptFunctionExtextension(rt::Ref<NSString> name, rt::Ref<rt::Block> handler);
    void stopScriptFunctionExtextension();
    void execJS();
    // Empties the page's body.
    void clear();
    // The keyboard's accessory bar is no part of this headless web view; the flag is kept only.
    void setInputAccessoryViewVisable(bool visible) { m_accessoryBarVisible = visible; }
    CallbackDelivery deliverCallback(std::string_view callbackId, PageAnswer& answer) override;

    // The web-view facade.
    void loadRequest(rt::Ref<NSURL> url) override;
    void loadURLRequest(NSURLRequest* request) override;
    void loadHTMLString(rt::Ref<NSString> html, rt::Ref<NSURL> baseURL) override;
    void loadData(NSData* data, NSString* mimeType, NSString* textEncodingName, NSURL* baseURL) override;
    void loadFileURL(NSURL* url, NSURL* readAccessURL);
    void stopLoading() override;
    void reload() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    rt::Ref<NSString> title() override;
    rt::Ref<NSString> pageurl() override;
    rt::Ref<NSURL> request() override;
    const rt::Ref<UIWebView>& legacyWebView() const { return m_webView; }
    rt::Ref<UIView> webview() const override { return m_webView; }
    rt::Ref<UIView> webviewScrollView() const override;
    bool allowsBackForwardNavigationGestures() const { return false; }
    void setAllowsBackForwardNavigationGestures(bool) { }

    // What the load-tracking wrapper passes on.
    void webViewDidStartLoad(UIWebView*);
    void webViewDidFinishLoad(UIWebView*);
    void webViewDidFailLoadWithError(UIWebView*, NSError*);
    bool webViewShouldStartLoadWithRequest(UIWebView*, NSURLRequest*, long navigationType);

    // Engines from construction to close, in creation order.
    static std::vector<rt::Ref<H5WEUIWebview>> liveEngines();
    // The variable name that marks this engine's page.
    std::string pageMarker() const;

private:
    std::string evaluate(std::string_view script);
    // The value at a property path of the page's global object (what evaluating "a.b" would give,
    // without compiling a script); nothing when a step is missing or throws.
    std::optional<jsc::Value> pageValue(std::initializer_list<std::string_view> path);
    // Sends a delegate message when the delegate answers it.
    template <class R = void, class... A> R tellDelegate(const char* selector, A&&... args);
    // The delegate's answer data to a synchronous message from the page (UTF-8 text).
    rt::Id syncScriptMessage(std::string_view text);

    // Whether a delegate of the class last seen takes synchronous messages as QNDCoreAppFrame does,
    // found once per class and set of methods (the runtime's method epoch): every page call waits
    // on the answer, and the lookups behind it cost more than the rest of the dispatch.
    struct SyncDelegateKind final {
        const rt::Class* cls { nullptr };
        uint64_t epoch { 0 };
        bool takesText { false };
    };
    SyncDelegateKind m_syncDelegateKind;

    rt::Ref<UIWebView> m_webView;
    rt::Ref<NSString> m_externScriptCommand;
    rt::Ref<NSString> m_webviewTitle;
    rt::Ref<H5WEUIWebviewDelegate> m_webViewDelegate;
    bool m_accessoryBarVisible { true };
};

// Sits between the web view and the engine, so a page made of several loads reports one start and
// one finish.
class H5WEUIWebviewDelegate final : public rt::Object {
    RT_CLASS(H5WEUIWebviewDelegate, rt::Object)
public:
    H5WEUIWebviewDelegate() = default;
    explicit H5WEUIWebviewDelegate(H5WEUIWebview* engine)
        : m_delegate { engine }
    {
    }
    enum class State : long { Idle = 0, Allowed = 1, Loading = 2 };

    bool webViewShouldStartLoadWithRequest(UIWebView*, NSURLRequest*, long navigationType);
    void webViewDidStartLoad(UIWebView*);
    void webViewDidFinishLoad(UIWebView*);
    void webViewDidFailLoadWithError(UIWebView*, NSError*);
    void reset();

    long long loadCount() const { return m_loadCount; }
    State state() const { return m_state; }

private:
    rt::Ref<H5WEUIWebview> m_delegate;
    long long m_loadCount { -1 };
    State m_state { State::Idle };
};
