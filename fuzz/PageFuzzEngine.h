// A web engine without pages for the fuzz targets that put players on a page: a view of the page's
// size, a plain view standing for its scroll view, and scripts that answer nothing. Each target
// names its own subclass (with its page size) as the engine pages are made on.
#pragma once

#include "platform/coregraphics/CGGeometry.h"
#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/uikit/UIView.h"

class PageFuzzEngine : public H5WEWebEngine {
    RT_CLASS(PageFuzzEngine, H5WEWebEngine)
public:
    rt::Ref<UIView> webview() const override { return m_view; }
    rt::Ref<UIView> webviewScrollView() const override { return m_scroll; }
    void loadRequest(rt::Ref<NSURL>) override { }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nsstr(""), nullptr);
    }

protected:
    explicit PageFuzzEngine(CGSize pageSize)
    {
        m_view->setFrame({ {}, pageSize });
        m_view->addSubview(m_scroll);
    }

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
    rt::Ref<UIView> m_scroll { rt::make<UIView>() };
};
