#include "platform/uikit/web/WebViewFixture_test.h"

#include "platform/base/NSError.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/UIWebDocumentView.h"

#include <algorithm>

namespace {

RecordingDelegate* g_recorder = nullptr;

// The frame-load message, added to the internal web view object the way the shell adds it to the
// root class.
void contextCreated(rt::Object* self, rt::Object* webView, JSContext* context, rt::Object* frame)
{
    if (!g_recorder)
        return;
    bool shapeOK
        = self == webView && dynamic_cast<WebView*>(webView) && dynamic_cast<WebFrame*>(frame) && context;
    std::string href = context ? context->evaluateScript(nsstr("location.href").get())->describe() : "";
    g_recorder->add(
        std::string(shapeOK ? "context " : "context (bad arguments) ") + g_recorder->shorten(href));
}

} // namespace

bool RecordingDelegate::shouldStart(rt::Ref<UIWebView>, rt::Ref<NSURLRequest> request, int64_t type)
{
    std::string url = request && request->URL() ? shorten(request->URL()->absoluteString()) : "(none)";
    bool allowed = !policy || policy(url, type);
    add("should " + url + " " + std::to_string(type));
    return allowed;
}

void RecordingDelegate::didStart(rt::Ref<UIWebView>)
{
    add("start");
}

void RecordingDelegate::didFinish(rt::Ref<UIWebView>)
{
    add("finish");
}

void RecordingDelegate::didFail(rt::Ref<UIWebView>, rt::Ref<NSError> error)
{
    add("fail " + std::to_string(error ? error->code() : 0));
}

void RecordingDelegate::add(std::string event)
{
    events.push_back(event);
    if (onEvent)
        onEvent(event);
}

RT_IMPLEMENT(RecordingDelegate)
{
    cls.method<&RecordingDelegate::shouldStart>("webView:shouldStartLoadWithRequest:navigationType:");
    cls.method<&RecordingDelegate::didStart>("webViewDidStartLoad:");
    cls.method<&RecordingDelegate::didFinish>("webViewDidFinishLoad:");
    cls.method<&RecordingDelegate::didFail>("webView:didFailLoadWithError:");
}

WebViewTest::WebViewTest()
    : m_delegate { rt::make<RecordingDelegate>() }
    , m_webView { rt::make<UIWebView>(CGRect { {}, { 375, 812 } }) }
{
    (void)rt::addFunction<&contextCreated>(
        WebView::staticClass(), "webView:didCreateJavaScriptContext:forFrame:");
    m_shortenings.emplace_back(NSURL::fileURLWithPath(m_folder.path() + "/")->absoluteString(), "file:");
    m_delegate->shorten = [this](const std::string& url) {
        for (const auto& [prefix, replacement] : m_shortenings) {
            if (url.starts_with(prefix))
                return replacement + url.substr(prefix.size());
        }
        return url;
    };
    g_recorder = m_delegate.get();
    m_webView->setDelegate(m_delegate);
}

WebViewTest::~WebViewTest()
{
    g_recorder = nullptr;
    m_webView = nullptr;
}

std::string WebViewTest::fileURL(std::string_view name) const
{
    return NSURL::fileURLWithPath(m_folder / name)->absoluteString();
}

void WebViewTest::loadURL(std::string_view url)
{
    m_webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(url)));
}

std::string WebViewTest::eval(std::string_view script)
{
    return m_webView->stringByEvaluatingJavaScriptFromString(nsstr(script))->utf8();
}

void WebViewTest::pumpUntil(const std::function<bool()>& done)
{
    while (!done())
        dsp::runOnce();
}

bool WebViewTest::hasEvent(std::string_view event) const
{
    return std::ranges::find(m_delegate->events, event) != m_delegate->events.end();
}
