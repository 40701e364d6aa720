#include "platform/uikit/web/UIWebView.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSData.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"
#include "platform/dispatch/Queue.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/HTMLScanner.h"
#include "platform/uikit/web/UIWebDocumentView.h"
#include "platform/uikit/web/WebConsole.h"
#include "platform/uikit/web/WebDocumentPicture.h"
#include "platform/uikit/web/WebPage.h"
#include "platform/uikit/web/WebResource.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace {

rt::SEL shouldStartSelector()
{
    return rt::sel("webView:shouldStartLoadWithRequest:navigationType:");
}
rt::SEL didFailSelector()
{
    return rt::sel("webView:didFailLoadWithError:");
}
rt::SEL didCreateContextSelector()
{
    return rt::sel("webView:didCreateJavaScriptContext:forFrame:");
}

std::mutex& userAgentLock()
{
    static std::mutex lock;
    return lock;
}

std::string& userAgentText()
{
    static std::string text { UIWebView::kDefaultUserAgent };
    return text;
}

bool isHTMLType(std::string_view mimeType)
{
    // Files of unknown type are taken for HTML, as a browser sniffing them usually would.
    return mimeType.empty() || mimeType == "text/html" || mimeType == "application/xhtml+xml";
}

rt::Ref<NSURLRequest> topLevel(const NSURLRequest& request, rt::Ref<NSURL> url)
{
    auto made = request.mutableCopy();
    made->setURL(url);
    made->setMainDocumentURL(std::move(url));
    return made;
}

using ascii::lowered;

} // namespace

// A document handed over as text or data instead of being fetched.
struct UIWebView::Substitute final {
    std::string bytes;
    std::string mimeType;
    std::string charset;
};

struct UIWebView::PendingScript final {
    std::optional<std::string> text;
    // Why it could not be fetched; reported when its turn comes, so the console keeps document order.
    std::optional<std::string> failure;
    std::string sourceURL;
    int line { 1 };
    bool ready { false };
};

// One top-level load from its offer to its finish or failure.
struct UIWebView::Load final {
    uint64_t id { 0 };
    HistoryEntry entry;
    HistoryAction action { HistoryAction::Push };
    size_t target { 0 };
    bool started { false };
    webpage::CancelFlag cancel { std::make_shared<std::atomic<bool>>(false) };
    std::shared_ptr<webpage::WebPage> page;
    std::vector<PendingScript> scripts;
    size_t nextScript { 0 };
};

UIWebView::UIWebView()
{
    setUp();
}

UIWebView::UIWebView(CGRect frame)
{
    setUp();
    setFrame(frame);
}

UIWebView::~UIWebView()
{
    if (m_load)
        m_load->cancel->store(true);
    m_load.reset();
    retire(std::move(m_page));
}

void UIWebView::setUp()
{
    m_scrollView = rt::make<UIView>(CGRect { {}, frame().size });
    m_documentView = rt::make<UIWebBrowserView>(this);
    m_scrollView->addSubview(m_documentView);
    addSubview(m_scrollView);
}

void UIWebView::boundsDidChange()
{
    if (m_scrollView)
        m_scrollView->setFrame(bounds());
    if (m_documentView)
        m_documentView->setFrame(CGRect { {}, bounds().size });
}

void UIWebView::setUserAgent(std::string_view userAgent)
{
    std::lock_guard guard(userAgentLock());
    userAgentText() = userAgent;
}

std::string UIWebView::userAgent()
{
    std::lock_guard guard(userAgentLock());
    return userAgentText();
}

rt::Ref<NSURLRequest> UIWebView::request() const
{
    return m_request;
}

rt::Ref<UIWebDocumentView> UIWebView::documentView() const
{
    return m_documentView;
}

void UIWebView::setUserStyleSheet(std::string_view css)
{
    m_documentView->setUserStyleSheet(css);
}

const std::string& UIWebView::userStyleSheet() const
{
    return m_documentView->userStyleSheet();
}

void UIWebView::loadRequest(const rt::Ref<NSURLRequest>& request)
{
    if (!request)
        return;
    navigate({ request->copy(), nullptr }, UIWebViewNavigationTypeOther, HistoryAction::Push);
}

void UIWebView::loadHTMLString(const rt::Ref<NSString>& string, const rt::Ref<NSURL>& baseURL)
{
    auto substitute = std::make_shared<Substitute>();
    substitute->bytes = string ? string->utf8() : std::string();
    substitute->mimeType = "text/html";
    substitute->charset = "utf-8";
    rt::Ref<NSURL> url = baseURL ? baseURL : NSURL::URLWithString("about:blank");
    navigate({ NSURLRequest::requestWithURL(url), std::move(substitute) }, UIWebViewNavigationTypeOther,
        HistoryAction::Push);
}

void UIWebView::loadData(const rt::Ref<NSData>& data, const rt::Ref<NSString>& MIMEType,
    const rt::Ref<NSString>& textEncodingName, const rt::Ref<NSURL>& baseURL)
{
    auto substitute = std::make_shared<Substitute>();
    substitute->bytes = data ? std::string(data->view()) : std::string();
    substitute->mimeType = MIMEType ? lowered(MIMEType->utf8()) : std::string("text/html");
    substitute->charset = textEncodingName ? lowered(textEncodingName->utf8()) : std::string("utf-8");
    rt::Ref<NSURL> url = baseURL ? baseURL : NSURL::URLWithString("about:blank");
    navigate({ NSURLRequest::requestWithURL(url), std::move(substitute) }, UIWebViewNavigationTypeOther,
        HistoryAction::Push);
}

void UIWebView::stopLoading()
{
    rt::Ref<UIWebView> protect(this);
    cancelLoad(CancelReport::ToDelegate);
}

void UIWebView::reload()
{
    if (m_history.empty())
        return;
    HistoryEntry entry = m_history[m_historyIndex];
    auto type = entry.request->method() == "POST" ? UIWebViewNavigationTypeFormResubmitted
                                                  : UIWebViewNavigationTypeReload;
    navigate(std::move(entry), type, HistoryAction::Keep);
}

void UIWebView::goBack()
{
    if (canGoBack())
        navigate(m_history[m_historyIndex - 1], UIWebViewNavigationTypeBackForward, HistoryAction::MoveTo,
            m_historyIndex - 1);
}

void UIWebView::goForward()
{
    if (canGoForward())
        navigate(m_history[m_historyIndex + 1], UIWebViewNavigationTypeBackForward, HistoryAction::MoveTo,
            m_historyIndex + 1);
}

bool UIWebView::canGoBack() const
{
    return !m_history.empty() && m_historyIndex > 0;
}

bool UIWebView::canGoForward() const
{
    return !m_history.empty() && m_historyIndex + 1 < m_history.size();
}

bool UIWebView::isLoading() const
{
    return m_load != nullptr;
}

rt::Ref<NSString> UIWebView::stringByEvaluatingJavaScriptFromString(const rt::Ref<NSString>& script)
{
    return nsstr(script ? evaluateScript(script->utf8()) : std::string());
}

std::string UIWebView::evaluateScript(std::string_view script)
{
    rt::Ref<UIWebView> protect(this);
    ensurePage();
    std::shared_ptr<webpage::WebPage> page = m_page; // the script may replace or release it
    return page->evaluateToText(script);
}

rt::Ref<JSContext> UIWebView::javaScriptContext()
{
    ensurePage();
    return m_page->jsContext();
}

void UIWebView::ensurePage()
{
    if (!m_page)
        m_page = makePage(NSURL::URLWithString("about:blank"));
}

std::shared_ptr<webpage::WebPage> UIWebView::makePage(rt::Ref<NSURL> url)
{
    rt::Weak<UIWebView> weak(this);
    webpage::PageHooks hooks;
    hooks.navigate = [weak](rt::Ref<NSURL> target, webpage::NavigationKind kind) {
        if (auto self = weak.lock())
            self->pageNavigated(std::move(target), static_cast<int>(kind));
    };
    hooks.userAgent = [] { return userAgent(); };
    return webpage::WebPage::create(std::move(url), std::move(hooks));
}

void UIWebView::retire(std::shared_ptr<webpage::WebPage> page)
{
    if (!page)
        return;
    page->detach();
    dsp::Queue::main().async([page = std::move(page)] {});
}

void UIWebView::pageNavigated(rt::Ref<NSURL> url, int kind)
{
    // Pages navigate in the next turn, as browsers do: the script that asked runs to its end first.
    rt::Weak<UIWebView> weak(this);
    std::weak_ptr<webpage::WebPage> from = m_page;
    dsp::Queue::main().async([weak, from, url = std::move(url), kind] {
        auto self = weak.lock();
        if (!self || !self->m_page || self->m_page != from.lock())
            return;
        switch (static_cast<webpage::NavigationKind>(kind)) {
        case webpage::NavigationKind::Reload:
            self->reload();
            return;
        case webpage::NavigationKind::Replace:
            self->navigate({ NSURLRequest::requestWithURL(url), nullptr }, UIWebViewNavigationTypeLinkClicked,
                HistoryAction::Replace);
            return;
        case webpage::NavigationKind::Assign:
            self->navigate({ NSURLRequest::requestWithURL(url), nullptr }, UIWebViewNavigationTypeLinkClicked,
                HistoryAction::Push);
            return;
        }
    });
}

bool UIWebView::offer(const rt::Ref<NSURLRequest>& request, UIWebViewNavigationType type)
{
    rt::Id delegate = m_delegate.lock();
    if (!delegate || !rt::respondsTo(delegate, shouldStartSelector()))
        return true;
    return rt::send<bool>(delegate, shouldStartSelector(), rt::Ref<UIWebView>(this), request, type);
}

void UIWebView::tellDelegate(std::string_view selector)
{
    rt::Id delegate = m_delegate.lock();
    rt::SEL message = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, message))
        rt::send<void>(delegate, message, rt::Ref<UIWebView>(this));
}

void UIWebView::navigate(
    HistoryEntry entry, UIWebViewNavigationType type, HistoryAction action, size_t target)
{
    rt::Ref<UIWebView> protect(this);
    rt::Ref<NSURL> url = entry.request->URL();
    rt::Ref<NSURLRequest> offered = topLevel(*entry.request, url);
    uint64_t ticket = ++m_offerTicket;
    if (!offer(offered, type) || ticket != m_offerTicket)
        return;
    entry.request = offered;

    bool sameDocument = url && m_page && !entry.substitute && type != UIWebViewNavigationTypeReload
        && m_page->url()->absoluteStringWithoutFragment() == url->absoluteStringWithoutFragment();
    if (sameDocument && (url->fragment() || type == UIWebViewNavigationTypeBackForward)) {
        std::shared_ptr<webpage::WebPage> page = m_page;
        m_request = offered;
        record(entry, action, target);
        page->changeFragment(url);
        return;
    }

    if (!url || (!entry.substitute && !webpage::canLoadScheme(url->scheme()))) {
        rt::Weak<UIWebView> weak(this);
        rt::Ref<NSError> error = webpage::urlError(NSURLErrorUnsupportedURL, url.get());
        dsp::Queue::main().async([weak, error] {
            if (auto self = weak.lock())
                self->fail(error);
        });
        return;
    }

    cancelLoad(CancelReport::ToDelegate);
    auto load = std::make_unique<Load>();
    load->id = m_nextLoadId++;
    load->entry = std::move(entry);
    load->action = action;
    load->target = target;
    uint64_t loadId = load->id;
    m_load = std::move(load);
    rt::Weak<UIWebView> weak(this);
    dsp::Queue::main().async([weak, loadId] {
        if (auto self = weak.lock())
            self->begin(loadId);
    });
}

bool UIWebView::isCurrent(uint64_t loadId) const
{
    return m_load && m_load->id == loadId;
}

void UIWebView::cancelLoad(CancelReport report)
{
    if (!m_load)
        return;
    std::unique_ptr<Load> load = std::move(m_load);
    load->cancel->store(true);
    if (load->started && report == CancelReport::ToDelegate)
        fail(webpage::urlError(NSURLErrorCancelled, load->entry.request->URL().get()));
}

void UIWebView::fail(const rt::Ref<NSError>& error)
{
    rt::Id delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, didFailSelector()))
        rt::send<void>(delegate, didFailSelector(), rt::Ref<UIWebView>(this), error);
}

void UIWebView::begin(uint64_t loadId)
{
    rt::Ref<UIWebView> protect(this);
    if (!isCurrent(loadId))
        return;
    m_load->started = true;
    tellDelegate("webViewDidStartLoad:");
    if (!isCurrent(loadId))
        return;

    if (const auto& substitute = m_load->entry.substitute) {
        webpage::Resource resource;
        resource.url = m_load->entry.request->URL();
        resource.body = substitute->bytes;
        resource.mimeType = substitute->mimeType;
        resource.charset = substitute->charset;
        commit(loadId, std::move(resource));
        return;
    }
    rt::Weak<UIWebView> weak(this);
    webpage::fetch(
        m_load->entry.request, userAgent(), m_load->cancel, [weak, loadId](webpage::Resource resource) {
            auto self = weak.lock();
            if (self && self->isCurrent(loadId))
                self->commit(loadId, std::move(resource));
        });
}

void UIWebView::commit(uint64_t loadId, webpage::Resource resource)
{
    rt::Ref<UIWebView> protect(this);
    if (resource.error) {
        m_load.reset();
        fail(resource.error);
        return;
    }
    Load& load = *m_load;
    load.entry.request = topLevel(*load.entry.request, resource.url);
    auto page = makePage(resource.url);
    load.page = page;
    retire(std::exchange(m_page, page));
    m_request = load.entry.request;
    record(load.entry, load.action, load.target);

    bool html = isHTMLType(resource.mimeType);
    std::string text = html || resource.mimeType.starts_with("text/")
        ? webpage::textAsUTF8(resource.body, resource.charset)
        : std::string();
    m_documentView->setPicture(std::make_shared<const webpage::DocumentPicture>(
        html ? webpage::readDocumentPicture(text) : webpage::plainTextPicture(text)));

    rt::Ref<WebView> webView = m_documentView->webView();
    if (rt::respondsTo(webView, didCreateContextSelector())) {
        rt::send<void>(webView, didCreateContextSelector(), webView, page->jsContext(), webView->mainFrame());
        if (!isCurrent(loadId))
            return;
    }

    if (html)
        requestScripts(loadId, text);
    runScripts(loadId);
}

void UIWebView::requestScripts(uint64_t loadId, std::string_view html)
{
    Load& load = *m_load;
    const NSURL& pageURL = *load.page->url();
    webpage::HTMLScan scan = webpage::scanHTML(html);
    if (scan.title)
        load.page->setTitle(*scan.title);
    for (auto& element : scan.scripts) {
        if (!webpage::isJavaScriptType(element.type))
            continue;
        PendingScript script;
        script.line = element.line;
        if (!element.src) {
            script.text = std::move(element.text);
            script.sourceURL = pageURL.absoluteString();
            script.ready = true;
            load.scripts.push_back(std::move(script));
            continue;
        }
        rt::Ref<NSURL> source = NSURL::URLWithString(*element.src, &pageURL);
        // Local files are open to local pages only; a remote page must not read the disk.
        bool allowed = source
            && (source->scheme() == "http" || source->scheme() == "https"
                || (source->isFileURL() && pageURL.isFileURL()));
        script.sourceURL = source ? source->absoluteString() : *element.src;
        script.line = 1;
        if (!allowed) {
            webconsole::write(webconsole::Level::Error, "Not allowed to load script: " + script.sourceURL);
            continue;
        }
        size_t index = load.scripts.size();
        load.scripts.push_back(std::move(script));
        rt::Weak<UIWebView> weak(this);
        webpage::fetch(NSURLRequest::requestWithURL(source), userAgent(), load.cancel,
            [weak, loadId, index](webpage::Resource resource) {
                auto self = weak.lock();
                if (self && self->isCurrent(loadId))
                    self->scriptArrived(loadId, index, std::move(resource));
            });
    }
}

void UIWebView::scriptArrived(uint64_t loadId, size_t index, webpage::Resource resource)
{
    rt::Ref<UIWebView> protect(this);
    PendingScript& script = m_load->scripts[index];
    script.ready = true;
    if (resource.error) {
        script.failure = "Failed to load resource: " + resource.error->localizedDescription()->utf8() + " ("
            + script.sourceURL + ")";
    } else if (resource.status >= 400) {
        script.failure = "Failed to load resource: the server responded with a status of "
            + std::to_string(resource.status) + " (" + script.sourceURL + ")";
    } else {
        script.text = webpage::textAsUTF8(resource.body, resource.charset);
    }
    runScripts(loadId);
}

void UIWebView::runScripts(uint64_t loadId)
{
    rt::Ref<UIWebView> protect(this);
    if (!isCurrent(loadId))
        return;
    std::shared_ptr<webpage::WebPage> page = m_load->page;
    while (m_load->nextScript < m_load->scripts.size()) {
        PendingScript& next = m_load->scripts[m_load->nextScript];
        if (!next.ready)
            return; // its arrival runs the rest
        ++m_load->nextScript;
        if (next.failure)
            webconsole::write(webconsole::Level::Error, *next.failure);
        if (!next.text)
            continue;
        // Copies: the script may end this load (and its list) while it runs.
        std::string text = std::move(*next.text);
        std::string sourceURL = next.sourceURL;
        page->runScript(text, sourceURL, next.line);
        if (!isCurrent(loadId))
            return;
    }
    page->contentLoaded();
    if (!isCurrent(loadId))
        return;
    rt::Weak<UIWebView> weak(this);
    dsp::Queue::main().async([weak, loadId] {
        if (auto self = weak.lock())
            self->finish(loadId);
    });
}

void UIWebView::finish(uint64_t loadId)
{
    rt::Ref<UIWebView> protect(this);
    if (!isCurrent(loadId))
        return;
    std::shared_ptr<webpage::WebPage> page = m_load->page;
    page->loaded();
    if (!isCurrent(loadId))
        return;
    m_load.reset();
    tellDelegate("webViewDidFinishLoad:");
}

void UIWebView::record(const HistoryEntry& entry, HistoryAction action, size_t target)
{
    switch (action) {
    case HistoryAction::Push:
        if (!m_history.empty())
            m_history.erase(
                m_history.begin() + static_cast<std::ptrdiff_t>(m_historyIndex) + 1, m_history.end());
        m_history.push_back(entry);
        m_historyIndex = m_history.size() - 1;
        return;
    case HistoryAction::Replace:
    case HistoryAction::Keep:
        if (m_history.empty())
            m_history.push_back(entry);
        else
            m_history[m_historyIndex] = entry;
        return;
    case HistoryAction::MoveTo:
        if (target < m_history.size()) {
            m_historyIndex = target;
            m_history[target] = entry;
        }
        return;
    }
}

namespace {
rt::Ref<UIWebView> initWithFrameOf(UIWebView* self, CGRect frame)
{
    self->setFrame(frame);
    return rt::Ref<UIWebView>(self);
}
} // namespace

RT_IMPLEMENT(UIWebView)
{
    cls.method<&initWithFrameOf>("initWithFrame:");
    cls.method<&UIWebView::delegate>("delegate");
    cls.method<&UIWebView::setDelegate>("setDelegate:");
    cls.method<&UIWebView::loadRequest>("loadRequest:");
    cls.method<&UIWebView::loadHTMLString>("loadHTMLString:baseURL:");
    cls.method<&UIWebView::loadData>("loadData:MIMEType:textEncodingName:baseURL:");
    cls.method<&UIWebView::stringByEvaluatingJavaScriptFromString>("stringByEvaluatingJavaScriptFromString:");
    cls.method<&UIWebView::stopLoading>("stopLoading");
    cls.method<&UIWebView::reload>("reload");
    cls.method<&UIWebView::goBack>("goBack");
    cls.method<&UIWebView::goForward>("goForward");
    cls.method<&UIWebView::canGoBack>("canGoBack");
    cls.method<&UIWebView::canGoForward>("canGoForward");
    cls.property<&UIWebView::isLoading>("loading", rt::Ownership::Assign, "isLoading");
    cls.property<&UIWebView::request>("request", rt::Ownership::Strong);
    cls.property<&UIWebView::scrollView>("scrollView", rt::Ownership::Strong);
    cls.property<&UIWebView::documentView>("documentView", rt::Ownership::Strong);
    cls.property<&UIWebView::scalesPageToFit, &UIWebView::setScalesPageToFit>("scalesPageToFit");
    cls.property<&UIWebView::allowsInlineMediaPlayback, &UIWebView::setAllowsInlineMediaPlayback>(
        "allowsInlineMediaPlayback");
    cls.property<&UIWebView::mediaPlaybackRequiresUserAction, &UIWebView::setMediaPlaybackRequiresUserAction>(
        "mediaPlaybackRequiresUserAction");
    cls.property<&UIWebView::keyboardDisplayRequiresUserAction,
        &UIWebView::setKeyboardDisplayRequiresUserAction>("keyboardDisplayRequiresUserAction");
    cls.property<&UIWebView::dataDetectorTypes, &UIWebView::setDataDetectorTypes>("dataDetectorTypes");

    rt::Protocol* protocol = rt::Protocol::named("UIWebViewDelegate");
    if (protocol->methods().empty()) {
        protocol->addMethod({ shouldStartSelector(), "B@:@@q", false, true });
        protocol->addMethod({ rt::sel("webViewDidStartLoad:"), "v@:@", false, true });
        protocol->addMethod({ rt::sel("webViewDidFinishLoad:"), "v@:@", false, true });
        protocol->addMethod({ didFailSelector(), "v@:@@", false, true });
    }
}
