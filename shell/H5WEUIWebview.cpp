#include "shell/H5WEUIWebview.h"

#include "platform/base/JSONText.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/base/Unicode.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/javascriptcore/String.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/PageAnswer.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <strings.h>

namespace {

std::mutex g_enginesLock;
std::vector<H5WEUIWebview*>& engines()
{
    static std::vector<H5WEUIWebview*> list;
    return list;
}

// A script value as an object of the platform: JSON-able values as their JSON reading, anything
// else (undefined, functions) as the null object.
rt::Id objectOf(const jsc::Value& value)
{
    auto written = value.toJSON();
    if (!written.ok() || written.value().empty())
        return rt::Id(NSNull::null());
    auto parsed
        = NSJSONSerialization::JSONObjectWithData(written.value(), NSJSONReadingOptions::FragmentsAllowed);
    if (!parsed.ok()) {
        // A lone surrogate in a text comes as an escape the reader refuses: read U+FFFD there
        // rather than lose the whole argument.
        if (auto replaced = json::loneSurrogateEscapesReplaced(written.value()))
            parsed
                = NSJSONSerialization::JSONObjectWithData(*replaced, NSJSONReadingOptions::FragmentsAllowed);
    }
    return parsed.ok() ? parsed.value() : rt::Id(NSNull::null());
}

// `value` as JSON.parse(JSON.stringify({v: value})).v reads, without the text in between where
// the answer is plain: texts, booleans and numbers that print as they are. Whatever JSON could
// turn into something else goes through JSON: objects (an own toJSON, a date's text), big
// integers, and whole numbers beyond 2^53, which print as their shortest digits padded with
// zeros and read back as the integer printed.
rt::Id jsonCarried(jsc::Context& context, const jsc::Value& value)
{
    switch (value.kind()) {
    case jsc::Kind::Undefined:
    case jsc::Kind::Null:
    case jsc::Kind::Symbol:
        return nullptr;
    case jsc::Kind::Boolean:
        return NSNumber::numberWithBool(value.toBoolean());
    case jsc::Kind::String: {
        auto text = value.toUTF16();
        if (!text.ok())
            return nullptr;
        // JSON writes a lone surrogate as an escape that no reader takes.
        auto& units = text.value();
        for (size_t i = 0; i < units.size(); ++i) {
            if (unicode::isHighSurrogate(units[i]) && i + 1 < units.size()
                && unicode::isLowSurrogate(units[i + 1]))
                ++i;
            else if (unicode::isHighSurrogate(units[i]) || unicode::isLowSurrogate(units[i]))
                return nullptr;
        }
        return rt::make<NSString>(std::move(units));
    }
    case jsc::Kind::Number: {
        double number = value.toNumber().value();
        if (!std::isfinite(number))
            return nullptr;
        if (number != std::trunc(number))
            return NSNumber::numberWithDouble(number);
        if (std::fabs(number) <= 0x1p53)
            return NSNumber::numberWithLongLong(static_cast<long long>(number));
        break;
    }
    default:
        break;
    }
    auto holder = context.makeObject();
    if (!holder.set("v", value))
        return nullptr;
    auto read = rt::dynamicCast<NSDictionary>(objectOf(holder));
    rt::Id carried = read ? read->objectForKey("v") : nullptr;
    return rt::dynamicCast<NSNull>(carried) ? nullptr : carried;
}

// What the web view's evaluation answers for a value: strings, numbers and booleans as text, ""
// for anything else (Evaluated::Yes); or any value's text (Evaluated::No).
enum class Evaluated : bool { No, Yes };
std::string textOf(const jsc::Value& value, Evaluated evaluated = Evaluated::No)
{
    if (evaluated == Evaluated::Yes) {
        auto kind = value.kind();
        if (kind != jsc::Kind::Boolean && kind != jsc::Kind::Number && kind != jsc::Kind::String)
            return {};
    }
    auto text = value.toString();
    return text.ok() ? text.value() : std::string();
}

// The longest synchronous message read without an allocation.
constexpr size_t kShortMessage = 1024;

} // namespace

H5WEUIWebview::~H5WEUIWebview()
{
    std::lock_guard guard(g_enginesLock);
    std::erase(engines(), this);
}

std::vector<rt::Ref<H5WEUIWebview>> H5WEUIWebview::liveEngines()
{
    std::lock_guard guard(g_enginesLock);
    std::vector<rt::Ref<H5WEUIWebview>> out;
    for (auto* engine : engines()) {
        // An engine being destroyed may still be listed for a moment; skip it.
        if (engine->tryRetainIfAlive())
            out.push_back(rt::Ref<H5WEUIWebview>(engine, rt::Adopt::Yes));
    }
    return out;
}

std::string H5WEUIWebview::pageMarker() const
{
    // The platform's "%lud" format prints the number followed by a literal 'd'.
    return "Jz_H5WeWebView_" + std::to_string(hash()) + "d";
}

template <class R, class... A> R H5WEUIWebview::tellDelegate(const char* selector, A&&... args)
{
    rt::Id target = delegate();
    rt::SEL s = rt::sel(selector);
    if (!target || !rt::respondsTo(target.get(), s)) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R {};
    }
    return rt::send<R>(target, s, std::forward<A>(args)...);
}

rt::Id H5WEUIWebview::syncScriptMessage(std::string_view text)
{
    static const rt::SEL selector = rt::sel("webViewEnginde:didReceiveSyncScriptMessage:");
    rt::Id target = delegate();
    if (!target)
        return nullptr;
    // Every page call waits on this road: a frame that answers the message as frames do takes the
    // text as it came, without the round trip through a UTF-16 string and back.
    const rt::Class* cls = target->isa();
    uint64_t epoch = rt::methodEpoch();
    if (m_syncDelegateKind.cls != cls || m_syncDelegateKind.epoch != epoch) {
        auto* frame = dynamic_cast<QNDCoreAppFrame*>(target.get());
        bool takesText = frame && rt::respondsTo(target.get(), selector)
            && cls->lookup(selector) == QNDCoreAppFrame::staticClass()->lookup(selector);
        m_syncDelegateKind = { cls, epoch, takesText };
    }
    if (m_syncDelegateKind.takesText)
        return static_cast<QNDCoreAppFrame*>(target.get())->handleSyncScriptMessage(text);
    if (!rt::respondsTo(target.get(), selector))
        return nullptr;
    return rt::send<rt::Id>(target, selector, this, nsstr(text));
}

rt::Ref<H5WEUIWebview> H5WEUIWebview::initWithFrame(CGRect frame, rt::Id)
{
    setJzWebFrame(frame);
    setInjection(true);
    setPerloadCssJS(nullptr);
    setPerloadJS(nullptr);
    setHookJavaScript(nullptr);
    setTovrikJS(nullptr);
    setBSetbounceBackground(false);
    m_externScriptCommand = nullptr;
    createWebviewWithFrame(frame);
    setName(nsstr("UIWebview"));
    allowRevival();
    {
        std::lock_guard guard(g_enginesLock);
        engines().push_back(this);
    }
    return rt::Ref<H5WEUIWebview>(this);
}

void H5WEUIWebview::createWebviewWithFrame(CGRect frame)
{
    m_webView = rt::make<UIWebView>(frame);
    m_webViewDelegate = rt::make<H5WEUIWebviewDelegate>(this);
    m_webView->setDelegate(m_webViewDelegate);
    m_webView->setMediaPlaybackRequiresUserAction(false);
}

void H5WEUIWebview::destoryWebview()
{
    if (!m_webView)
        return;
    evaluate("__jz__vornGo = null");
    evaluate("__jz_vorn_Command_ = null");
    if (m_externScriptCommand)
        evaluate(m_externScriptCommand->utf8() + " = null");
    m_webView->setDelegate(nullptr);
    m_webViewDelegate = nullptr;
    m_webView = nullptr;
}

void H5WEUIWebview::reCreateWebviewWithOptions(rt::Id)
{
    CGRect frame = m_webView ? m_webView->frame() : jzWebFrame();
    jz_mask_set(kRecreated);
    destoryWebview();
    createWebviewWithFrame(frame);
}

void H5WEUIWebview::close()
{
    destoryWebview();
    stopScriptFunctionExtextension();
    setTovrikJS(nullptr);
    setHookJavaScript(nullptr);
    std::lock_guard guard(g_enginesLock);
    std::erase(engines(), this);
}

std::string H5WEUIWebview::evaluate(std::string_view script)
{
    if (!m_webView)
        return {};
    return m_webView->evaluateScript(script);
}

void H5WEUIWebview::evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion)
{
    std::string result = script ? evaluate(script->utf8()) : std::string();
    if (completion)
        completion(nsstr(result), nullptr);
}

std::optional<rt::Id> H5WEUIWebview::evaluateJavaScriptValue(const NSString& script)
{
    rt::Ref<UIWebView> view = m_webView;
    if (!view)
        return rt::Id();
    // Kept for the script's run: the script may replace the page or close this engine.
    auto page = view->javaScriptContext();
    auto& context = page->context();
    auto value = context.evaluateAsGlobalEval(script.utf16());
    return value.ok() ? jsonCarried(context, value.value()) : rt::Id();
}

rt::Ref<JSContext> H5WEUIWebview::getJavaScriptContext()
{
    if (!m_webView)
        return nullptr;
    return rt::dynamicCast<JSContext>(
        valueForKeyPath(m_webView.get(), "documentView.webView.mainFrame.javaScriptContext"));
}

void H5WEUIWebview::onJavaScriptContextCreate(JSContext* context)
{
    auto href = pageValue({ "location", "href" });
    if (!href || textOf(*href, Evaluated::Yes) == "about:blank")
        return;
    jz_mask_set(kHasScriptContext);
    if (injection()) {
        regVornGo();
        injectionJavaScript();
        tellDelegate("webViewEnginde:progressChange:", this, NSNumber::numberWithDouble(0.2));
        if (auto pageContext = getJavaScriptContext()) {
            evaluate(
                "document.addEventListener(\"DOMContentLoaded\", "
                "function(){setTimeout(__jz_Vorn_Dispatch__Event___(window.document.title),0);}, false);");
            rt::Weak<H5WEUIWebview> weakSelf(this);
            auto& js = pageContext->context();
            auto dispatchEvent = js.makeFunction("__jz_Vorn_Dispatch__Event___",
                [weakSelf](jsc::Context& ctx, const jsc::Value&, std::span<const jsc::Value> args) {
                    std::optional<std::string> title;
                    if (!args.empty())
                        title = textOf(args[0]);
                    QNDCore::runInMainThread([weakSelf, title] {
                        auto self = weakSelf.lock();
                        if (!self)
                            return;
                        if (title)
                            self->m_webviewTitle = nsstr(*title);
                        if (self->m_webviewTitle)
                            self->tellDelegate(
                                "webViewEnginde:titleUpdate:", self.get(), self->m_webviewTitle);
                        dsp::Queue::main().after(std::chrono::milliseconds(500), [weakSelf] {
                            if (auto later = weakSelf.lock())
                                later->tellDelegate("webViewEngindeDidDomContentLoaded:", later.get());
                        });
                    });
                    return ctx.undefined();
                });
            (void)js.globalObject().set("__jz_Vorn_Dispatch__Event___", dispatchEvent);
        }
    }
    (void)context;
    auto rendered = pageValue({ "__Webpage__Randing_ed_" });
    if (rendered && (rendered->isUndefined() || rendered->isNull()) && delegate()
        && rt::respondsTo(delegate().get(), rt::sel("webViewEnginde:rendering:"))) {
        tellDelegate("webViewEnginde:rendering:", this, rt::Id());
        if (auto pageContext = getJavaScriptContext()) {
            auto& js = pageContext->context();
            (void)js.globalObject().set("__Webpage__Randing_ed_", js.makeBoolean(true));
        }
    }
}

void H5WEUIWebview::regVornGo()
{
    if (PTDeviceOSInfo::systemVersion() < 2)
        return;
    auto pageContext = getJavaScriptContext();
    if (!pageContext)
        return;
    auto& js = pageContext->context();
    rt::Weak<H5WEUIWebview> weakSelf(this);
    auto sync = js.makeFunction(
        "__jz__vornGo", [weakSelf](jsc::Context& ctx, const jsc::Value&, std::span<const jsc::Value> args) {
            auto self = weakSelf.lock();
            if (!self || args.empty())
                return ctx.makeString(std::string_view());
            // The message is read into the stack when it is short ASCII, as the usual one is.
            char scratch[kShortMessage];
            std::string spill;
            auto message = args[0].toString(scratch, spill);
            auto bytes = rt::dynamicCast<NSData>(
                self->syncScriptMessage(message.ok() ? message.value() : std::string_view()));
            std::string_view answer = bytes ? bytes->view() : std::string_view();
            // Every page call waits here, so the answer goes back as it is: straight from its bytes
            // when they are ASCII (the usual answer). Pages poll some answers (safe areas, the
            // current window) in loops, so the same answer again is the same string again.
            if (std::all_of(answer.begin(), answer.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                return ctx.makeRepeatedString(answer);
            // An answer that is no UTF-8 reaches the page as the empty text.
            auto text = unicode::utf8ToUtf16(answer);
            return text ? ctx.makeStackString(std::u16string_view(*text))
                        : ctx.makeStackString(std::string_view());
        });
    (void)js.globalObject().set("__jz__vornGo", sync);
    auto async = js.makeFunction("__jz_vorn_Command_",
        [weakSelf](jsc::Context& ctx, const jsc::Value&, std::span<const jsc::Value> args) {
            if (args.empty())
                return ctx.undefined();
            auto message = nsstr(textOf(args[0]));
            QNDCore::delayInNextRunLoop([weakSelf, message] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                rt::Id target = self->delegate();
                if (target)
                    rt::send(target, rt::sel("webViewEnginde:didReceiveScriptMessage:"), self.get(), message);
            });
            return ctx.undefined();
        });
    (void)js.globalObject().set("__jz_vorn_Command_", async);
    if (m_externScriptCommand) {
        std::string existing = evaluate(m_externScriptCommand->utf8());
        if (existing.empty() || existing == "undefined")
            ScriptFunctionExtextension(m_externScriptCommand, externScriptComplateHandle());
    }
}

void H5WEUIWebview::ScriptFunctionExtextension(rt::Ref<NSString> name, rt::Ref<rt::Block> handler)
{
    m_externScriptCommand = name ? name->copy() : nullptr;
    setExternScriptComplateHandle(handler);
    if (!m_externScriptCommand)
        return;
    auto pageContext = getJavaScriptContext();
    if (!pageContext)
        return;
    std::string existing = evaluate(m_externScriptCommand->utf8());
    if (!existing.empty() && existing != "undefined")
        return;
    auto& js = pageContext->context();
    rt::Weak<H5WEUIWebview> weakSelf(this);
    auto function = js.makeFunction(m_externScriptCommand->utf8(),
        [weakSelf](jsc::Context& ctx, const jsc::Value&, std::span<const jsc::Value> args) {
            auto self = weakSelf.lock();
            if (!self || !self->externScriptComplateHandle())
                return ctx.undefined();
            auto array = NSMutableArray::array();
            for (auto& arg : args)
                array->addObject(objectOf(arg));
            rt::Ref<NSArray> passed = array;
            self->externScriptComplateHandle()->call(passed);
            return ctx.undefined();
        });
    (void)js.globalObject().set(m_externScriptCommand->utf8(), function);
}

void H5WEUIWebview::stopScriptFunctionExtextension()
{
    if (m_externScriptCommand) {
        evaluate(m_externScriptCommand->utf8() + " = null");
        m_externScriptCommand = nullptr;
    }
    setExternScriptComplateHandle(nullptr);
}

void H5WEUIWebview::setJsFrameworkWithJavascript(rt::Ref<NSString> script)
{
    setHookJavaScript(script);
    if (jz_mask_test(kHasScriptContext) && script)
        evaluate(script->utf8());
}

void H5WEUIWebview::setJsFramework(rt::Ref<QNDJsFramework> framework)
{
    if (!framework)
        return;
    jz_mask2_set(static_cast<uint32_t>(framework->kind()));
    bool now = framework->kind() == 1 ? jz_mask_test(kHasScriptContext) : jz_mask_test(kFinishedLoading);
    if (now && framework->res())
        evaluate(framework->res()->utf8());
}

void H5WEUIWebview::injectionJavaScript()
{
    if (jz_mask2_test(1)) {
        if (auto framework = QNDCoreAppResource::getJsFramewrokWithKind(1); framework && framework->res())
            evaluate(framework->res()->utf8());
    }
    if (hookJS() && injection())
        evaluate(hookJS()->utf8());
    injectionPerloadJavaScript();
}

void H5WEUIWebview::injectionPerloadJavaScript()
{
    if (jz_mask_test(kRecreated) && !jz_mask_test(kFinishedLoading))
        return;
    if (perloadJS())
        evaluate(perloadJS()->utf8());
    if (perloadCssJS())
        evaluate(perloadCssJS()->utf8());
}

void H5WEUIWebview::clear()
{
    evaluate("document.body.innerHTML='';");
}

void H5WEUIWebview::execJS()
{
    std::string messages = evaluate("__webkin__.bridge.nativecomm()");
    if (!messages.empty())
        tellDelegate("webViewEnginde:didReceiveScriptMessage:", this, nsstr(messages));
}

H5WEWebEngine::CallbackDelivery H5WEUIWebview::deliverCallback(
    std::string_view callbackId, PageAnswer& answer)
{
    auto pageContext = getJavaScriptContext();
    if (!pageContext)
        return CallbackDelivery::NotHandedOver;
    auto& js = pageContext->context();
    auto vorn = js.globalObject().get("vorn");
    if (!vorn.ok() || !vorn.value().isObject())
        return CallbackDelivery::NotHandedOver;
    auto bridge = vorn.value().get("bridge");
    if (!bridge.ok() || !bridge.value().isObject())
        return CallbackDelivery::NotHandedOver;
    auto callback = bridge.value().get("callbackFromNative");
    if (!callback.ok() || callback.value().kind() != jsc::Kind::Function)
        return CallbackDelivery::NotHandedOver;
    auto result = js.fromJSON(answer.json);
    if (!result.ok())
        return CallbackDelivery::NotHandedOver;
    std::vector<jsc::Value> arguments { js.makeString(callbackId), result.value() };
    // A text answer's text follows the record as strings of its own, never through JSON; each
    // received buffer goes as soon as its text is in the page.
    for (auto& piece : answer.text) {
        auto text = piece.view();
        for (size_t at = 0, end = 0; at < text.size(); at = end) {
            end = jsc::sliceEnd(text, at);
            jsc::String slice(text.substr(at, end - at));
            arguments.push_back(js.wrap(JSValueMakeString(js.ref(), slice.ref())));
        }
        piece.bytes = nullptr;
    }
    if (answer.carriesText && answer.text.empty())
        arguments.push_back(js.makeString(std::string_view()));
    answer.text.clear();
    // An exception in the page's callback is the page's own; the answer was delivered.
    auto returned = callback.value().call(bridge.value(), arguments);
    bool noSuchCallback = returned && returned->kind() == jsc::Kind::Boolean && !returned->toBoolean();
    return noSuchCallback ? CallbackDelivery::NoSuchCallback : CallbackDelivery::Taken;
}

void H5WEUIWebview::loadRequest(rt::Ref<NSURL> url)
{
    if (m_webView && url)
        m_webView->loadRequest(NSURLRequest::requestWithURL(url));
}

void H5WEUIWebview::loadURLRequest(NSURLRequest* request)
{
    if (m_webView && request)
        m_webView->loadRequest(rt::Ref<NSURLRequest>(request));
}

void H5WEUIWebview::loadHTMLString(rt::Ref<NSString> html, rt::Ref<NSURL> baseURL)
{
    if (m_webView)
        m_webView->loadHTMLString(std::move(html), std::move(baseURL));
}

void H5WEUIWebview::loadData(NSData* data, NSString* mimeType, NSString* textEncodingName, NSURL* baseURL)
{
    if (m_webView)
        m_webView->loadData(rt::Ref<NSData>(data), rt::Ref<NSString>(mimeType),
            rt::Ref<NSString>(textEncodingName), rt::Ref<NSURL>(baseURL));
}

void H5WEUIWebview::loadFileURL(NSURL* url, NSURL*)
{
    loadRequest(rt::Ref<NSURL>(url));
}

void H5WEUIWebview::stopLoading()
{
    if (m_webView)
        m_webView->stopLoading();
}

void H5WEUIWebview::reload()
{
    if (m_webView)
        m_webView->reload();
}

bool H5WEUIWebview::canGoBack() const
{
    return m_webView && m_webView->canGoBack();
}

bool H5WEUIWebview::canGoForward() const
{
    return m_webView && m_webView->canGoForward();
}

void H5WEUIWebview::goBack()
{
    if (m_webView)
        m_webView->goBack();
}

void H5WEUIWebview::goForward()
{
    if (m_webView)
        m_webView->goForward();
}

rt::Ref<NSString> H5WEUIWebview::title()
{
    auto title = pageValue({ "document", "title" });
    return nsstr(title ? textOf(*title, Evaluated::Yes) : std::string());
}

rt::Ref<NSString> H5WEUIWebview::pageurl()
{
    auto href = pageValue({ "location", "href" });
    return nsstr(href ? textOf(*href, Evaluated::Yes) : std::string());
}

std::optional<jsc::Value> H5WEUIWebview::pageValue(std::initializer_list<std::string_view> path)
{
    if (!m_webView)
        return std::nullopt;
    auto pageContext = m_webView->javaScriptContext();
    if (!pageContext)
        return std::nullopt;
    jsc::Value value = pageContext->context().globalObject();
    for (auto name : path) {
        // A step into undefined or null throws in a script; evaluating it answers nothing.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        auto next = value.get(name);
        if (!next)
            return std::nullopt;
        value = *next;
    }
    return value;
}

rt::Ref<NSURL> H5WEUIWebview::request()
{
    auto current = m_webView ? m_webView->request() : nullptr;
    return current ? current->URL() : nullptr;
}

void H5WEUIWebview::webViewDidStartLoad(UIWebView*)
{
    jz_mask_clear(kHasScriptContext | kFinishedLoading);
    m_webviewTitle = nullptr;
    tellDelegate("webViewEngindeDidStartLoad:", this);
}

void H5WEUIWebview::webViewDidFinishLoad(UIWebView*)
{
    regVornGo();
    jz_mask_set(kFinishedLoading);
    // What "window.vorn && window.vorn.isReady" answers, read without compiling it.
    auto vorn = pageValue({ "vorn" });
    auto ready = vorn && vorn->toBoolean() ? pageValue({ "vorn", "isReady" }) : vorn;
    if (!ready || strcasecmp(textOf(*ready, Evaluated::Yes).c_str(), g_qnd_string_true) != 0)
        injectionJavaScript();
    else if (jz_mask_test(kRecreated))
        // After the web view was re-created the preload scripts waited for this finish; the page
        // library being ready already must not make them wait for ever.
        injectionPerloadJavaScript();
    if (jz_mask2_test(4)) {
        if (auto framework = QNDCoreAppResource::getJsFramewrokWithKind(4); framework && framework->res())
            evaluate(framework->res()->utf8());
    }
    if (jz_mask_test(kRecreated)) {
        rt::Weak<H5WEUIWebview> weakSelf(this);
        QNDCore::delayInNextRunLoop([weakSelf] {
            if (auto self = weakSelf.lock())
                self->jz_mask_clear(kRecreated);
        });
    }
    if (!m_webviewTitle || !m_webviewTitle->length())
        tellDelegate("webViewEnginde:titleUpdate:", this, title());
    tellDelegate("webViewEnginde:progressChange:", this, NSNumber::numberWithDouble(1.0));
    tellDelegate("webViewEngindeDidFinishLoad:", this);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(0, "WebKitCacheModelPreferenceKey");
    defaults->setBool(false, "WebKitDiskImageCacheEnabled");
    defaults->setBool(false, "WebKitOfflineWebApplicationCacheEnabled");
    defaults->synchronize();
}

void H5WEUIWebview::webViewDidFailLoadWithError(UIWebView*, NSError* error)
{
    tellDelegate("webViewEnginde:didFailLoadWithError:", this, error);
}

bool H5WEUIWebview::webViewShouldStartLoadWithRequest(
    UIWebView* webView, NSURLRequest* request, long navigationType)
{
    if (!request || !request->URL())
        return false;
    if (request->URL()->scheme() == "vorn") {
        execJS();
        return false;
    }
    auto current = webView ? webView->request() : nullptr;
    bool topLevel = (current && current.get() == request)
        || (request->mainDocumentURL() && request->URL()->isEqual(request->mainDocumentURL().get()));
    rt::Id target = delegate();
    rt::SEL decide = rt::sel("webViewEnginde:shouldStartLoadWithRequest:navigationType:");
    if (!target || !rt::respondsTo(target.get(), decide))
        return true;
    if (!topLevel) {
        const std::string& scheme = request->URL()->scheme();
        if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about")
            return true;
    }
    return rt::send<bool>(target, decide, this, request->URL(), navigationType);
}

bool H5WEUIWebviewDelegate::webViewShouldStartLoadWithRequest(
    UIWebView* webView, NSURLRequest* request, long navigationType)
{
    if (m_delegate && !m_delegate->webViewShouldStartLoadWithRequest(webView, request, navigationType))
        return false;
    auto current = webView ? webView->request() : nullptr;
    bool isCurrent = current && current.get() == request;
    bool isMainDocument = request && request->URL() && request->mainDocumentURL()
        && request->URL()->isEqual(request->mainDocumentURL().get());
    if (!isCurrent && !isMainDocument)
        return true; // a sub-frame: the web view decides whether it can load it
    bool reload = navigationType == 3;
    if (!reload && current && request && request->URL() && current->URL()
        && request->URL()->absoluteStringWithoutFragment() == current->URL()->absoluteStringWithoutFragment()
        && request->URL()->absoluteString().find('#') != std::string::npos)
        return true;
    if (m_state != State::Loading) {
        m_loadCount = 0;
        m_state = State::Allowed;
    }
    return true;
}

void H5WEUIWebviewDelegate::webViewDidStartLoad(UIWebView* webView)
{
    if (m_state == State::Allowed) {
        m_loadCount = 1;
        m_state = State::Loading;
        if (m_delegate)
            m_delegate->webViewDidStartLoad(webView);
    } else if (m_state == State::Loading) {
        ++m_loadCount;
    }
}

void H5WEUIWebviewDelegate::webViewDidFinishLoad(UIWebView* webView)
{
    if (m_state != State::Loading)
        return;
    if (--m_loadCount == 0) {
        m_state = State::Idle;
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(webView);
    }
}

void H5WEUIWebviewDelegate::webViewDidFailLoadWithError(UIWebView* webView, NSError* error)
{
    if (error && error->code() == -999) {
        webViewDidFinishLoad(webView);
        return;
    }
    if (m_state == State::Allowed) {
        m_state = State::Idle;
        if (m_delegate)
            m_delegate->webViewDidFailLoadWithError(webView, error);
    } else if (m_state == State::Loading) {
        if (m_loadCount <= 1) {
            m_loadCount = -1;
            m_state = State::Idle;
            if (m_delegate)
                m_delegate->webViewDidFailLoadWithError(webView, error);
        } else {
            // A failed sub-load while others are outstanding counts as finished; leaving the state
            // behind would stop every later start and finish from reaching the engine.
            --m_loadCount;
        }
    }
}

void H5WEUIWebviewDelegate::reset()
{
    m_loadCount = -1;
    m_state = State::Idle;
}

namespace {

// Sent by the web view when a page gets a script context: find the engine whose page it is.
void didCreateJavaScriptContext(rt::Object*, rt::Object*, JSContext* context, rt::Object*)
{
    if (!context)
        return;
    rt::Ref<JSContext> held(context);
    auto find = [held] {
        for (auto& engine : H5WEUIWebview::liveEngines()) {
            std::string marker = engine->pageMarker();
            engine->evaluateJavaScript(nsstr("var " + marker + " = '" + marker + "'"), nullptr);
            auto value = held->context().globalObject().get(marker);
            if (value.ok() && textOf(value.value()) == marker) {
                engine->onJavaScriptContextCreate(held.get());
                return;
            }
        }
    };
    if (dsp::isMainThread())
        find();
    else
        dsp::Queue::main().async(find);
}

} // namespace

rt::Ref<UIView> H5WEUIWebview::webviewScrollView() const
{
    return m_webView ? m_webView->scrollView() : nullptr;
}

namespace {
rt::Id forwardingTarget(H5WEUIWebview* self, rt::SEL)
{
    return self->legacyWebView();
}
bool respondsOrForwards(H5WEUIWebview* self, rt::SEL selector)
{
    if (!selector)
        return false;
    if (self->isa()->lookup(selector))
        return true;
    auto webView = self->legacyWebView();
    return webView && webView->isa()->lookup(selector);
}
} // namespace

RT_IMPLEMENT(H5WEUIWebview)
{
    cls.method<&H5WEUIWebview::initWithFrame>("initWithFrame:withParams:");
    cls.method<&forwardingTarget>("forwardingTargetForSelector:");
    cls.method<&respondsOrForwards>("respondsToSelector:");
    cls.method<&H5WEUIWebview::legacyWebView>("webview");
    cls.method<&H5WEUIWebview::isSupportSyncEvalJs>("isSupportSyncEvalJs");
    cls.method<&H5WEUIWebview::loadHTMLString>("loadHTMLString:baseURL:");
    cls.method<&H5WEUIWebview::loadData>("loadData:MIMEType:textEncodingName:baseURL:");
    cls.method<&H5WEUIWebview::loadFileURL>("loadFileURL:allowingReadAccessToURL:");
    cls.method<&H5WEUIWebview::stopLoading>("stopLoading");
    cls.method<&H5WEUIWebview::reload>("reload");
    cls.method<&H5WEUIWebview::goBack>("goBack");
    cls.method<&H5WEUIWebview::goForward>("goForward");
    cls.method<&H5WEUIWebview::canGoBack>("canGoBack");
    cls.method<&H5WEUIWebview::canGoForward>("canGoForward");
    cls.method<&H5WEUIWebview::execJS>("execJS");
    cls.method<&H5WEUIWebview::clear>("clear");
    cls.method<&H5WEUIWebview::setInputAccessoryViewVisable>("setInputAccessoryViewVisable:");
    cls.method<&H5WEUIWebview::regVornGo>("regVornGo");
    cls.method<&H5WEUIWebview::stopScriptFunctionExtextension>("stopScriptFunctionExtextension");
    cls.method<&H5WEUIWebview::allowsBackForwardNavigationGestures>("allowsBackForwardNavigationGestures");
    cls.method<&H5WEUIWebview::setAllowsBackForwardNavigationGestures>(
        "setAllowsBackForwardNavigationGestures:");
    rt::addFunction<&didCreateJavaScriptContext>(
        rt::Object::staticClass(), "webView:didCreateJavaScriptContext:forFrame:");
}

RT_IMPLEMENT(H5WEUIWebviewDelegate)
{
    cls.method<&H5WEUIWebviewDelegate::webViewShouldStartLoadWithRequest>(
        "webView:shouldStartLoadWithRequest:navigationType:");
    cls.method<&H5WEUIWebviewDelegate::webViewDidStartLoad>("webViewDidStartLoad:");
    cls.method<&H5WEUIWebviewDelegate::webViewDidFinishLoad>("webViewDidFinishLoad:");
    cls.method<&H5WEUIWebviewDelegate::webViewDidFailLoadWithError>("webView:didFailLoadWithError:");
}
