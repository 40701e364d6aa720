// The objects between a web view and its page's script context, under the platform's names, so the
// key path "documentView.webView.mainFrame.javaScriptContext" reads the context by key-value coding
// and frame-load messages carry the objects the platform passes. UIWebView builds the chain; nothing
// else needs to make them.
#pragma once

#include "platform/uikit/UIView.h"

#include <memory>
#include <string>
#include <string_view>

class JSContext;
class UIWebView;
class WebFrame;
class WebView;

namespace webpage {
struct DocumentPicture;
} // namespace webpage

// The view that shows a web view's document; a subview of its scroll view.
class UIWebDocumentView : public UIView {
    RT_CLASS(UIWebDocumentView, UIView)
public:
    UIWebDocumentView();
    explicit UIWebDocumentView(UIWebView* owner);

    const rt::Ref<WebView>& webView() const { return m_webView; }

    // What it paints (webpage::drawDocumentPicture): the committed document's picture, nothing
    // before the first one (the view stays clear), with the web view's own style sheet.
    const std::shared_ptr<const webpage::DocumentPicture>& picture() const { return m_picture; }
    void setPicture(std::shared_ptr<const webpage::DocumentPicture> picture);
    const std::string& userStyleSheet() const { return m_userStyleSheet; }
    void setUserStyleSheet(std::string_view css);

protected:
    void drawContent(CGRect bounds) override;

private:
    rt::Ref<WebView> m_webView;
    std::shared_ptr<const webpage::DocumentPicture> m_picture;
    std::string m_userStyleSheet;
};

// The document view a web view actually shows (the platform's concrete kind).
class UIWebBrowserView final : public UIWebDocumentView {
    RT_CLASS(UIWebBrowserView, UIWebDocumentView)
public:
    UIWebBrowserView() = default;
    explicit UIWebBrowserView(UIWebView* owner)
        : UIWebDocumentView(owner)
    {
    }
};

// The engine-side view object: what frame-load messages name as their web view.
class WebView final : public rt::Object {
    RT_CLASS(WebView, rt::Object)
public:
    WebView();
    explicit WebView(UIWebView* owner);

    const rt::Ref<WebFrame>& mainFrame() const { return m_mainFrame; }

private:
    rt::Ref<WebFrame> m_mainFrame;
};

// The top-level frame; its script context is the current page's.
class WebFrame final : public rt::Object {
    RT_CLASS(WebFrame, rt::Object)
public:
    WebFrame() = default;
    explicit WebFrame(UIWebView* owner);

    // The current page's context (an empty page's before anything was loaded); nothing once the web
    // view is gone.
    rt::Ref<JSContext> javaScriptContext() const;

private:
    rt::Weak<UIWebView> m_owner;
};
