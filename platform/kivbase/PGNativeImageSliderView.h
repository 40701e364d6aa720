// An image slider: pages of images side by side in a paging scroll view, each page zoomable (pinch,
// 1x to 3x) when asked, with an indicator of dots or "n/N" and a long-press message to its
// delegate. It is a native view of the window model; previews put it full screen over the
// application window, drawing views host it over a page.
//
// Options (initWithOptions:, as the preview passes them): "images" (array of {"src": path or
// URL}), "current" (the page shown first, cut to the pages), "loop" (boolean: a page asked for past either
// end is counted on from the other), "indicator" (0 none, 1 dots, 2 "n/N"), "fullscreen" (boolean), and
// the page's base URL under "baseURL". Sources resolve as page paths against the base URL within
// the application's roots (PTPathUtil); a remote URL or a path outside the roots shows nothing.
//
// Delegate (JZSlidrImageItemDelegate): sliderView:longPressForIndex:url:path: (naming the slider),
// else longPressForIndex:url:path:, with the page, its source as given and the file it showed (the
// empty text when none).
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISlider.h"

#include <string>
#include <vector>

class PGNativeImageSliderView final : public QNDNView {
    RT_CLASS(PGNativeImageSliderView, QNDNView)
public:
    PGNativeImageSliderView();
    rt::Ref<PGNativeImageSliderView> initWithOptions(const NSDictionary* options);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    // The object whose `appContext` resolves the sources (a plug-in).
    rt::Id context() const { return m_context.lock(); }
    void setContext(const rt::Id& context) { m_context = context; }
    bool isPreviewMode() const { return m_previewMode; }
    void setPreviewMode(bool preview) { m_previewMode = preview; }
    bool isZoomable() const { return m_zoomable; }
    // Pages made later follow; shown pages take it at once.
    void setZoomable(bool zoomable);
    bool isLoop() const { return m_loop; }
    long indicator() const { return m_indicator; }

    // Replaces the pages (or adds them after the present ones when `append`).
    void setContentImages(const rt::Ref<NSArray>& images, const rt::Ref<NSURL>& baseURL, bool append);
    long imageCount() const { return static_cast<long>(m_items.size()); }
    long currentImageIndex() const { return m_current; }
    // Moves to a page (wrapping with loop, else cut to the pages).
    void setCurrentImageIndex(long index);
    // The source and the resolved file of a page (empty texts beyond the pages).
    std::string sourceAt(long index) const;
    std::string pathAt(long index) const;
    rt::Ref<UIScrollView> pageAt(long index) const;
    rt::Ref<UIScrollView> pager() const { return m_pager; }
    // The indicator's text ("2/5") or the dots' page; the empty text without one.
    std::string indicatorText() const;

    // Leaves the browsing: fades out and leaves its superview.
    void exitBroswerMode();

    // Scroll-view delegate answers (the pager and the pages).
    rt::Ref<UIView> viewForZoomingInScrollView(UIScrollView* scroll);
    void scrollViewDidEndDecelerating(UIScrollView* scroll);
    void scrollViewDidScroll(UIScrollView* scroll);
    void longPressed(UIGestureRecognizer* press);

protected:
    void layoutSubviews() override;

private:
    struct Item {
        std::string src;
        std::string path;
        rt::Ref<UIScrollView> page;
        rt::Ref<UIImageView> image;
    };
    void makePage(Item& item);
    void updateIndicator();
    rt::Ref<QNDCoreAppContext> appContext() const;

    rt::Weak<rt::Object> m_delegate;
    rt::Weak<rt::Object> m_context;
    bool m_previewMode { false };
    bool m_zoomable { false };
    bool m_loop { false };
    bool m_exiting { false };
    long m_indicator { 1 };
    long m_current { 0 };
    std::vector<Item> m_items;
    rt::Ref<UIScrollView> m_pager;
    rt::Ref<UIPageControl> m_dots;
    rt::Ref<UILabel> m_number;
};
