// A frame's page members: loads with a base URL, headers or data, the rebuilt web view, the page's
// CSS and preloaded scripts, URL rules, messages from other windows and restyled child views.
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURLRequest.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/kivbase/WXPage.h"
#include "platform/uikit/web/UIWebView.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>

// A URL rule of overrideUrlLoading: a pattern and whether matching URLs are the ones intercepted.
struct QNDUrlRule final {
    std::unique_ptr<icu::RegexPattern> pattern;
    bool interceptsMatches { true };
};

namespace {

// Steps and stack a rule may spend on one URL; a URL that exhausts them is intercepted.
constexpr int32_t kRuleSteps = 100000;
constexpr int32_t kRuleStack = 1 << 20;

std::string joinedScripts(const std::vector<std::string>& scripts)
{
    std::string joined;
    for (const auto& script : scripts) {
        // Each on lines of its own, so one ending in a comment does not swallow the next.
        joined += script;
        joined += "\n;\n";
    }
    return joined;
}

std::string jsonText(const rt::Object* value)
{
    auto text = NSJSONSerialization::dataWithJSONObject(value, NSJSONWritingOptions::FragmentsAllowed);
    return text.ok() ? text.value() : std::string("null");
}

} // namespace

void QNDCoreAppFrame::loadPage(rt::Ref<NSString> url, rt::Ref<NSURL> baseURL, rt::Ref<NSDictionary> headers)
{
    if (!url || m_closed)
        return;
    rt::Ref<NSURL> resolved = NSURL::URLWithString(url->utf8(), baseURL ? baseURL.get() : m_baseURL.get());
    if (!resolved)
        return;
    // A weex bundle is read from the package, where request headers mean nothing.
    if (!headers || !headers->count() || WXPage::isBundleURL(resolved.get())) {
        loadPage(resolved);
        return;
    }
    auto request = NSMutableURLRequest::requestWithURL(resolved);
    for (const auto& [key, value] : *headers) {
        auto field = rt::dynamicCast<NSString>(key);
        auto text = rt::dynamicCast<NSString>(value);
        if (field && text)
            request->setValueForHTTPHeaderField(text.get(), field.get());
    }
    willLoad(resolved);
    m_webEngine->loadURLRequest(request.get());
}

void QNDCoreAppFrame::loadData(rt::Ref<NSData> data, rt::Ref<NSString> MIMEType,
    rt::Ref<NSString> textEncodingName, rt::Ref<NSURL> baseURL)
{
    if (!data || m_closed)
        return;
    willLoad(baseURL ? baseURL : NSURL::URLWithString("about:blank"));
    m_webEngine->loadData(data.get(), MIMEType.get(), textEncodingName.get(), baseURL.get());
}

void QNDCoreAppFrame::rebulidWebViewWithOptions(rt::Id options)
{
    if (m_closed)
        return;
    auto old = webview();
    size_t index = subviews().size();
    if (old) {
        auto at = std::ranges::find(subviews(), old);
        index = static_cast<size_t>(at - subviews().begin());
        old->removeFromSuperview();
    }
    m_webEngine->reCreateWebviewWithOptions(std::move(options));
    if (auto view = webview())
        insertSubviewAtIndex(view, static_cast<long>(std::min(index, subviews().size())));
    // The page pan belongs to the old scroll view: the chrome puts a new one on the new one.
    m_pagePan = nullptr;
    m_popPanRequired = false;
    applyChrome();
    placeWebview();
    attachWeexRootView();
    applyPageExtras();
    m_loaded = false;
}

void QNDCoreAppFrame::applyPageExtras()
{
    if (auto web = rt::dynamicCast<UIWebView>(webview()))
        web->setUserStyleSheet(m_cssText);
    m_webEngine->setPerloadJS(m_preloadScripts.empty() ? nullptr : nsstr(joinedScripts(m_preloadScripts)));
}

std::optional<std::string> QNDCoreAppFrame::readPagePath(const NSString* path) const
{
    if (!path || !path->length())
        return std::nullopt;
    auto app = appContext();
    auto file = PTPathUtil::h5Path2SysPath(path->utf8(), m_baseURL.get(), app.get());
    // Only what the application may read: its package and its own folders.
    if (!file || PTPathUtil::rootTypeOfPath(*file, app.get()) == PTRootType::None) {
        NSLog("QNDCoreAppFrame: not an application file: " + path->utf8());
        return std::nullopt;
    }
    auto data = NSData::dataWithContentsOfFile(*file);
    if (!data) {
        NSLog("QNDCoreAppFrame: cannot read " + path->utf8());
        return std::nullopt;
    }
    return std::string(data->view());
}

void QNDCoreAppFrame::setCssText(rt::Ref<NSString> css)
{
    m_cssText = css ? css->utf8() : std::string();
    applyPageExtras();
}

void QNDCoreAppFrame::setCssFile(rt::Ref<NSString> path)
{
    if (auto text = readPagePath(path.get()))
        setCssText(nsstr(*text));
}

rt::Ref<NSString> QNDCoreAppFrame::cssText() const
{
    return nsstr(m_cssText);
}

void QNDCoreAppFrame::setPreloadJsFile(rt::Ref<NSString> path)
{
    auto text = readPagePath(path.get());
    if (!text)
        return;
    m_preloadScripts = { std::move(*text) };
    applyPageExtras();
}

void QNDCoreAppFrame::appendPreloadJsFile(rt::Ref<NSString> path)
{
    auto text = readPagePath(path.get());
    if (!text)
        return;
    m_preloadScripts.push_back(std::move(*text));
    applyPageExtras();
}

void QNDCoreAppFrame::overrideUrlLoading(rt::Ref<NSDictionary> options)
{
    auto match = options ? rt::dynamicCast<NSString>(options->objectForKey("match")) : nullptr;
    auto mode = options ? rt::dynamicCast<NSString>(options->objectForKey("mode")) : nullptr;
    if (!match || !match->length()) {
        m_urlRule = nullptr;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    auto rule = std::make_shared<QNDUrlRule>();
    rule->pattern.reset(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(match->utf8()), 0, where, status));
    if (U_FAILURE(status) || !rule->pattern) {
        NSLog("QNDCoreAppFrame: a URL rule that is no regular expression: " + match->utf8());
        m_urlRule = nullptr;
        return;
    }
    rule->interceptsMatches = !mode || mode->utf8() != "allow";
    m_urlRule = std::move(rule);
}

bool QNDCoreAppFrame::interceptsURL(const NSURL* url) const
{
    auto rule = m_urlRule;
    if (!rule || !url)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(url->absoluteString());
    std::unique_ptr<icu::RegexMatcher> matcher(rule->pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher)
        return true;
    matcher->setTimeLimit(kRuleSteps, status);
    matcher->setStackLimit(kRuleStack, status);
    bool found = matcher->find(status);
    // A rule that cannot decide in its budget intercepts: the page asked to watch loads.
    if (U_FAILURE(status))
        return true;
    return found == rule->interceptsMatches;
}

void QNDCoreAppFrame::test(rt::Id value)
{
    m_testValue = value;
    NSLog("QNDCoreAppFrame test: " + (value ? value->describe() : std::string("(null)")));
}

void QNDCoreAppFrame::fireWeexMessage(rt::Id message, QNDCoreAppFrame* sender)
{
    if (m_closed)
        return;
    // A weex page hears it as a web page does: evaluateJavaScript reaches whichever page the frame
    // shows, and both have window events.
    if (kind() != QNDCoreAppFrameKindWeb && !weexPage()) {
        NSLog("QNDCoreAppFrame: no page to take a message in " + m_frameID->utf8());
        return;
    }
    std::string origin = sender && sender->frameID() ? jsonText(sender->frameID().get()) : "null";
    evaluateJavaScript(nsstr("(function(d,o){var e=new Event('message');e.data=d;e.origin=o;"
                             "window.dispatchEvent(e);})("
        + jsonText(message.get()) + "," + origin + ")"));
}

void QNDCoreAppFrame::updateSubNViews(rt::Ref<NSArray> descriptions)
{
    if (!descriptions)
        return;
    for (size_t i = 0; i < descriptions->count(); ++i) {
        auto description = rt::dynamicCast<NSDictionary>(descriptions->objectAtIndexOrNil(i));
        auto id = description ? rt::dynamicCast<NSString>(description->objectForKey("id")) : nullptr;
        auto styles
            = description ? rt::dynamicCast<NSDictionary>(description->objectForKey("styles")) : nullptr;
        if (!id || !styles)
            continue;
        for (const auto& child : m_children) {
            auto view = rt::dynamicCast<QNDNView>(child.view);
            auto identity = view ? view->identity() : nullptr;
            if (!identity || identity->utf8() != id->utf8())
                continue;
            auto merged
                = view->options() ? view->options()->mutableCopy() : NSMutableDictionary::dictionary();
            for (const auto& [key, value] : *styles)
                merged->setObject(value, key);
            view->setOptions(merged.get());
            layoutNView(child.view);
        }
    }
}
