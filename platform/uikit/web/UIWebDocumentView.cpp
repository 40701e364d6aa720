#include "platform/uikit/web/UIWebDocumentView.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/uikit/web/UIWebView.h"
#include "platform/uikit/web/WebDocumentPicture.h"

UIWebDocumentView::UIWebDocumentView()
    : m_webView { rt::make<WebView>() }
{
}

UIWebDocumentView::UIWebDocumentView(UIWebView* owner)
    : m_webView { rt::make<WebView>(owner) }
{
}

void UIWebDocumentView::setPicture(std::shared_ptr<const webpage::DocumentPicture> picture)
{
    m_picture = std::move(picture);
}

void UIWebDocumentView::setUserStyleSheet(std::string_view css)
{
    m_userStyleSheet = css;
}

void UIWebDocumentView::drawContent(CGRect bounds)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (m_picture && context)
        webpage::drawDocumentPicture(*context, *m_picture, m_userStyleSheet, bounds);
}

WebView::WebView()
    : m_mainFrame { rt::make<WebFrame>() }
{
}

WebView::WebView(UIWebView* owner)
    : m_mainFrame { rt::make<WebFrame>(owner) }
{
}

WebFrame::WebFrame(UIWebView* owner)
    : m_owner { owner }
{
}

rt::Ref<JSContext> WebFrame::javaScriptContext() const
{
    auto owner = m_owner.lock();
    return owner ? owner->javaScriptContext() : nullptr;
}

RT_IMPLEMENT(UIWebDocumentView)
{
    cls.property<&UIWebDocumentView::webView>("webView", rt::Ownership::Strong);
}

RT_IMPLEMENT(UIWebBrowserView) { }

RT_IMPLEMENT(WebView)
{
    cls.property<&WebView::mainFrame>("mainFrame", rt::Ownership::Strong);
}

RT_IMPLEMENT(WebFrame)
{
    cls.property<&WebFrame::javaScriptContext>("javaScriptContext", rt::Ownership::Strong);
}
