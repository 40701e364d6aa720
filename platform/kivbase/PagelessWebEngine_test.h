// A web engine without pages, for tests that need frames but no web content: plain views stand for
// its web view (375 × 812) and its scroll view, loads do nothing and scripts answer nothing. Tests
// name it to the core by its class name, "PagelessWebEngine"; one source of each test program
// implements it: RT_IMPLEMENT(PagelessWebEngine) { }.
#pragma once

#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/uikit/UIView.h"

class PagelessWebEngine final : public H5WEWebEngine {
    RT_CLASS(PagelessWebEngine, H5WEWebEngine)
public:
    PagelessWebEngine()
    {
        m_view->setFrame({ {}, { 375, 812 } });
        m_scroll->setFrame(m_view->bounds());
        m_view->addSubview(m_scroll);
    }
    rt::Ref<UIView> webview() const override { return m_view; }
    rt::Ref<UIView> webviewScrollView() const override { return m_scroll; }
    void loadRequest(rt::Ref<NSURL>) override { }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nullptr, nullptr);
    }

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
    rt::Ref<UIView> m_scroll { rt::make<UIView>() };
};
