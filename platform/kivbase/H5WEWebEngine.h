// The web-engine contract between a frame and whatever runs its page. A concrete engine (made by
// class name) loads pages, evaluates script and reports to its delegate, the frame, with the
// messages whose names begin "webViewEnginde"; this base keeps the state the engine shares with
// the frame: flags, injected scripts, the frame rectangle and the extra script function handler.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <optional>

class NSData;
class NSURLRequest;
struct PageAnswer;

// A script framework the engine injects into pages: its kind and its script text.
class QNDJsFramework final : public rt::Object {
    RT_CLASS(QNDJsFramework, rt::Object)
public:
    QNDJsFramework() = default;
    QNDJsFramework(int kind, rt::Ref<NSString> res)
        : m_kind { kind }
        , m_res { std::move(res) }
    {
    }
    int kind() const { return m_kind; }
    const rt::Ref<NSString>& res() const { return m_res; }

private:
    int m_kind { 0 };
    rt::Ref<NSString> m_res;
};

// The engine's script frameworks by kind: kind 1 is the page library that gives pages `vorn`.
class QNDCoreAppResource final : public rt::Object {
    RT_CLASS(QNDCoreAppResource, rt::Object)
public:
    static rt::Ref<QNDJsFramework> getJsFramewrokWithKind(int kind);
};

using ScriptCompletion = std::function<void(rt::Ref<NSString> result, rt::Ref<NSError> error)>;

class H5WEWebEngine : public rt::Object {
    RT_CLASS(H5WEWebEngine, rt::Object)
public:
    H5WEWebEngine() = default;

    // Bits of the first flag set.
    static constexpr uint32_t kHasScriptContext = 1;
    static constexpr uint32_t kFinishedLoading = 2;
    static constexpr uint32_t kRecreated = 4;

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    const rt::Ref<NSString>& name() const { return m_name; }
    void setName(rt::Ref<NSString> name) { m_name = std::move(name); }

    bool injection() const { return m_injection; }
    void setInjection(bool injection) { m_injection = injection; }
    const rt::Ref<NSString>& perloadJS() const { return m_perloadJS; }
    void setPerloadJS(rt::Ref<NSString> script) { m_perloadJS = std::move(script); }
    const rt::Ref<NSString>& perloadCssJS() const { return m_perloadCssJS; }
    void setPerloadCssJS(rt::Ref<NSString> script) { m_perloadCssJS = std::move(script); }
    const rt::Ref<NSString>& hookJS() const { return m_hookJS; }
    void setHookJavaScript(rt::Ref<NSString> script) { m_hookJS = std::move(script); }
    const rt::Ref<NSString>& tovrikJS() const { return m_tovrikJS; }
    void setTovrikJS(rt::Ref<NSString> script) { m_tovrikJS = std::move(script); }
    bool bSetbounceBackground() const { return m_bounceBackground; }
    void setBSetbounceBackground(bool flag) { m_bounceBackground = flag; }
    CGRect jzWebFrame() const { return m_frame; }
    void setJzWebFrame(CGRect frame) { m_frame = frame; }
    // An engine that prevents layout keeps its view where it is (a closing window's page).
    bool preventLayout() const { return m_preventLayout; }
    void setPreventLayout(bool prevent) { m_preventLayout = prevent; }
    // Receives the argument array of each call of the extra script function.
    const rt::Ref<rt::Block>& externScriptComplateHandle() const { return m_externHandler; }
    void setExternScriptComplateHandle(rt::Ref<rt::Block> handler) { m_externHandler = std::move(handler); }

    void jz_mask_set(uint32_t bits) { m_mask |= bits; }
    void jz_mask_clear(uint32_t bits) { m_mask &= ~bits; }
    bool jz_mask_test(uint32_t bits) const { return (m_mask & bits) == bits; }
    void jz_mask2_set(uint32_t kind) { m_mask2 |= 1u << (kind & 31); }
    bool jz_mask2_test(uint32_t kind) const { return m_mask2 & (1u << (kind & 31)); }
    void jz_destoryFlgs() { m_mask = m_mask2 = 0; }

    // What a concrete engine does; the base answers nothing and does nothing.
    virtual void loadRequest(rt::Ref<NSURL>) { }
    virtual void loadHTMLString(rt::Ref<NSString>, rt::Ref<NSURL>) { }
    // A request with its headers; the base loads its URL.
    virtual void loadURLRequest(NSURLRequest* request);
    virtual void loadData(NSData*, NSString* /*MIMEType*/, NSString* /*textEncodingName*/, NSURL* /*baseURL*/)
    {
    }
    // Makes its web view anew (the page is lost); the frame puts the new one in place.
    virtual void reCreateWebviewWithOptions(rt::Id) { }
    virtual void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion);
    // Runs `script` at once as the page's own (0, eval)(script) would and hands over its value the
    // way JSON carries it, as JSON.parse(JSON.stringify({v: value})).v would read: a text, a number,
    // a boolean (an NSNumber), an array or a dictionary; nil for anything else (undefined, null, a
    // function, what JSON cannot write or read back) and when the script throws. Nothing when this
    // engine cannot; the caller then evaluates a script that answers that JSON as text.
    virtual std::optional<rt::Id> evaluateJavaScriptValue(const NSString&) { return std::nullopt; }
    virtual void stopLoading() { }
    virtual void reload() { }
    virtual bool canGoBack() const { return false; }
    virtual bool canGoForward() const { return false; }
    virtual void goBack() { }
    virtual void goForward() { }
    virtual rt::Ref<NSString> title() { return nullptr; }
    virtual rt::Ref<NSString> pageurl() { return nullptr; }
    virtual rt::Ref<NSURL> request() { return nullptr; }
    virtual bool isSupportSyncEvalJs() const { return false; }
    virtual void setJsFramework(rt::Ref<QNDJsFramework>) { }
    virtual void setJsFrameworkWithJavascript(rt::Ref<NSString> script)
    {
        setHookJavaScript(std::move(script));
    }
    virtual void close() { }
    // The view that shows the page and the scroll view inside it; the base has none.
    virtual rt::Ref<UIView> webview() const { return nullptr; }
    virtual rt::Ref<UIView> webviewScrollView() const { return nullptr; }
    // What became of an answer handed to the page's `vorn.bridge.callbackFromNative`.
    enum class CallbackDelivery : uint8_t {
        // This engine cannot hand it over; the frame evaluates a script instead.
        NotHandedOver,
        // The page took it (an id it made and has forgotten included).
        Taken,
        // The page never made that callback id.
        NoSuchCallback,
    };
    // Hands an answer to the page without compiling a script for it (a text answer's text as
    // strings of its own).
    virtual CallbackDelivery deliverCallback(std::string_view, PageAnswer&)
    {
        return CallbackDelivery::NotHandedOver;
    }

private:
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<NSString> m_name;
    bool m_injection { true };
    rt::Ref<NSString> m_perloadJS;
    rt::Ref<NSString> m_perloadCssJS;
    rt::Ref<NSString> m_hookJS;
    rt::Ref<NSString> m_tovrikJS;
    bool m_bounceBackground { false };
    CGRect m_frame {};
    bool m_preventLayout { false };
    rt::Ref<rt::Block> m_externHandler;
    uint32_t m_mask { 0 };
    uint32_t m_mask2 { 0 };
};
