#include "editor/unopened/video/KWVideoTrimmerGridView.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHandleWidth = 25;
constexpr double kDrawnHandleWidth = 10;
constexpr double kSliderWidth = 2;

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

bool isDraggingControl(const rt::Ref<KWResizeControl>& control)
{
    if (!control)
        return false;
    auto state = control->gestureRecognizer()->state();
    return state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged;
}

} // namespace

rt::Protocol* KWVideoTrimmerGridViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWVideoTrimmerGridViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_videoTrimmerGridViewDidBeginResizing:",
                 "kw_videoTrimmerGridViewDidResizing:", "kw_videoTrimmerGridViewDidEndResizing:" })
            made->addMethod({ rt::sel(selector), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

KWVideoTrimmerGridView::KWVideoTrimmerGridView()
    : KWVideoTrimmerGridView(CGRect {})
{
}

KWVideoTrimmerGridView::KWVideoTrimmerGridView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

void KWVideoTrimmerGridView::customInit()
{
    const CGRect b = bounds();
    auto slider = rt::make<UIView>(CGRect { {}, { kSliderWidth, b.size.height } });
    slider->setBackgroundColor(UIColor::colorWithWhite(1, static_cast<double>(0.8f)));
    slider->setUserInteractionEnabled(false);
    addSubview(slider);
    m_slider = slider;

    auto outline = [&](const rt::Ref<UIColor>& color) {
        auto made = KWVideoTrimmerGridLayer::layer();
        made->setFrame(b);
        made->setLineWidth(2);
        made->setBgColor(UIColor::clearColor());
        made->setGridColor(color);
        return made;
    };
    auto whole = outline(UIColor::colorWithWhite(1, 0.5));
    whole->setGridRect(b);
    whole->setHidden(true);
    layer()->addSublayer(whole);
    m_bgGridLayer = whole;

    auto mask = KWGridMaskLayer::layer();
    mask->setFrame(b);
    mask->setMaskColor(UIColor::colorWithWhite(0, 0.5)->CGColor());
    layer()->addSublayer(mask);
    m_gridMaskLayer = mask;

    auto range = outline(UIColor::whiteColor());
    layer()->addSublayer(range);
    m_gridLayer = range;

    m_leftCornerView = createResizeControl();
    m_rightCornerView = createResizeControl();
    m_centerCornerView = createCenterResizeControl();

    setGridRect(b);
    m_controlMinWidth = frame().size.width * static_cast<double>(0.33f);
    m_controlMaxWidth = frame().size.width;
}

rt::Ref<KWResizeImageControl> KWVideoTrimmerGridView::createResizeControl()
{
    auto control
        = rt::make<KWResizeImageControl>(CGRect { { 0, -1 }, { kHandleWidth, bounds().size.height + 2 } });
    control->setColor(UIColor::whiteColor());
    control->setImageRect({ { (kHandleWidth - kDrawnHandleWidth) * 0.5, 0 },
        { kDrawnHandleWidth, control->frame().size.height } });
    control->setDelegate(rt::Id(this));
    addSubview(control);
    return control;
}

rt::Ref<KWResizeControl> KWVideoTrimmerGridView::createCenterResizeControl()
{
    auto control = rt::make<KWResizeControl>(bounds());
    control->setDelegate(rt::Id(this));
    control->setBackgroundColor(UIColor::clearColor());
    addSubview(control);
    return control;
}

void KWVideoTrimmerGridView::layoutSubviews()
{
    const CGRect b = bounds();
    if (auto l = bg_gridLayer())
        l->setFrame(b);
    if (auto l = gridMaskLayer())
        l->setFrame(b);
    if (auto l = gridLayer())
        l->setFrame(b);
    auto left = leftCornerView(), right = rightCornerView();
    if (!left || !right)
        return;
    const CGRect r = m_gridRect;
    auto place = [&](UIView& handle, double edge) {
        CGSize size = handle.frame().size;
        handle.setFrame({ { edge - size.width / 2, (r.size.height - size.height) / 2 }, size });
    };
    place(*left, r.origin.x);
    place(*right, r.origin.x + r.size.width);
    if (auto center = centerCornerView()) {
        const CGRect fl = left->frame(), fr = right->frame();
        const double x = fl.origin.x + fl.size.width;
        center->setFrame({ { x, fl.origin.y }, { fr.origin.x - x, fl.size.height } });
    }
}

void KWVideoTrimmerGridView::setGridRect(CGRect rect, bool animated)
{
    if (rect == m_gridRect)
        return;
    m_gridRect = rect;
    if (auto l = gridLayer())
        l->setGridRect(rect, animated);
    if (auto l = gridMaskLayer())
        l->setMaskRect(rect);
    setNeedsLayout();
}

void KWVideoTrimmerGridView::setProgress(double progress)
{
    // A position so large that the bar would lie at no finite place is no position either.
    const double x = frame().size.width * progress;
    if (!(progress >= 0) || !std::isfinite(x))
        return;
    m_progress = progress;
    if (auto bar = slider()) {
        CGRect f = bar->frame();
        f.origin.x = x;
        bar->setFrame(f);
    }
}

void KWVideoTrimmerGridView::setHiddenProgress(bool hidden)
{
    if (auto bar = slider())
        bar->setHidden(hidden);
}

bool KWVideoTrimmerGridView::isEnabledLeftCorner() const
{
    auto handle = leftCornerView();
    return handle && handle->isUserInteractionEnabled();
}

void KWVideoTrimmerGridView::setEnabledLeftCorner(bool enabled)
{
    if (auto handle = leftCornerView())
        handle->setUserInteractionEnabled(enabled);
}

bool KWVideoTrimmerGridView::isEnabledRightCorner() const
{
    auto handle = rightCornerView();
    return handle && handle->isUserInteractionEnabled();
}

void KWVideoTrimmerGridView::setEnabledRightCorner(bool enabled)
{
    if (auto handle = rightCornerView())
        handle->setUserInteractionEnabled(enabled);
}

bool KWVideoTrimmerGridView::pointInside(CGPoint point, const rt::Id& event) const
{
    if (UIView::pointInside(point, event))
        return true;
    const rt::Ref<UIView> controls[] = { leftCornerView(), rightCornerView(), centerCornerView() };
    for (const auto& control : controls) {
        if (control && CGRectContainsPoint(control->frame(), point))
            return true;
    }
    return false;
}

rt::Ref<UIView> KWVideoTrimmerGridView::hitTest(CGPoint point, const rt::Id& event)
{
    auto hit = UIView::hitTest(point, event);
    const rt::Ref<KWResizeControl> controls[] = { leftCornerView(), rightCornerView(), centerCornerView() };
    if (hit && std::any_of(std::begin(controls), std::end(controls), [&](auto& c) { return c == hit; })) {
        for (const auto& control : controls) {
            if (control && control != hit)
                control->setEnabled(false);
        }
    }
    return hit;
}

void KWVideoTrimmerGridView::enableAllControlsUnlessDragging()
{
    const rt::Ref<KWResizeControl> controls[] = { leftCornerView(), rightCornerView(), centerCornerView() };
    if (m_dragging || std::any_of(std::begin(controls), std::end(controls), isDraggingControl))
        return;
    for (const auto& control : controls) {
        if (control)
            control->setEnabled(true);
    }
}

// A touch on a control that never became a drag (a tap) ends here, passed on by the control: the
// other controls take pans again, rather than staying off until some later drag ends.
void KWVideoTrimmerGridView::touchesEnded(const UITouchList& touches, UIEvent* event)
{
    enableAllControlsUnlessDragging();
    UIView::touchesEnded(touches, event);
}

void KWVideoTrimmerGridView::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    enableAllControlsUnlessDragging();
    UIView::touchesCancelled(touches, event);
}

void KWVideoTrimmerGridView::tellDelegate(const char* selector)
{
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this));
}

void KWVideoTrimmerGridView::kw_resizeConrolDidBeginResizing(KWResizeControl* control)
{
    if (control)
        bringSubviewToFront(rt::Ref<UIView>(control));
    if (auto whole = bg_gridLayer())
        whole->setHidden(false);
    m_initialRect = m_gridRect;
    m_dragging = true;
    tellDelegate("kw_videoTrimmerGridViewDidBeginResizing:");
}

void KWVideoTrimmerGridView::kw_resizeConrolDidResizing(KWResizeControl* control)
{
    CGRect rect = cropRectMakeWithResizeControlView(control);
    if (rect == m_gridRect)
        return;
    setGridRect(rect, false);
    tellDelegate("kw_videoTrimmerGridViewDidResizing:");
}

void KWVideoTrimmerGridView::kw_resizeConrolDidEndResizing(KWResizeControl*)
{
    // Kept alive through the delegate's answer.
    rt::Ref<KWVideoTrimmerGridView> self(this);
    if (auto whole = bg_gridLayer())
        whole->setHidden(true);
    m_dragging = false;
    for (const rt::Ref<KWResizeControl>& control : { rt::Ref<KWResizeControl>(leftCornerView()),
             rt::Ref<KWResizeControl>(rightCornerView()), centerCornerView() }) {
        if (control)
            control->setEnabled(true);
    }
    tellDelegate("kw_videoTrimmerGridViewDidEndResizing:");
}

CGRect KWVideoTrimmerGridView::cropRectMakeWithResizeControlView(KWResizeControl* control) const
{
    Control which;
    if (control && control == leftCornerView().get())
        which = Control::Left;
    else if (control && control == rightCornerView().get())
        which = Control::Right;
    else if (control && control == centerCornerView().get())
        which = Control::Center;
    else
        return m_gridRect;
    return rangeRect(which, m_initialRect, control->translation().x, frame().size.width, m_controlMinWidth,
        m_controlMaxWidth);
}

CGRect KWVideoTrimmerGridView::rangeRect(
    Control control, CGRect initial, double translation, double width, double minWidth, double maxWidth)
{
    const double W = std::isfinite(width) && width > 0 ? width : 0;
    const double t = finiteOr(translation, 0);
    const double ix = finiteOr(initial.origin.x, 0), iw = finiteOr(initial.size.width, 0);
    // A bound that is no number compares false both ways, so it bounds nothing below.
    double x = ix, w = iw;
    switch (control) {
    case Control::Left: {
        const double right = ix + iw;
        x = ix + t;
        w = iw - t;
        if (w > maxWidth) {
            w = maxWidth;
            x = right - maxWidth;
        } else if (w < minWidth) {
            w = minWidth;
            x = right - minWidth;
        }
        if (x < 0) {
            x = 0;
            w = right;
        }
        break;
    }
    case Control::Right:
        w = iw + t;
        if (w > maxWidth)
            w = maxWidth;
        else if (w < minWidth)
            w = minWidth;
        if (x + w > W)
            w = W - x;
        break;
    case Control::Center:
        x = ix + t;
        if (x < 0)
            x = 0;
        else if (x + w > W)
            x = W - w;
        break;
    }
    // Hostile bounds (a negative or infinite width limit, a range wider than the view) could still
    // push the range out of the strip; it is held inside, as no drag can leave the strip.
    x = std::clamp(finiteOr(x, 0), 0.0, W);
    w = std::clamp(finiteOr(w, 0), 0.0, W - x);
    return { { x, finiteOr(initial.origin.y, 0) }, { w, finiteOr(initial.size.height, 0) } };
}

namespace {
void trimmerGridSetRect(KWVideoTrimmerGridView* view, CGRect rect)
{
    view->setGridRect(rect);
}
void trimmerGridSetRectAnimated(KWVideoTrimmerGridView* view, CGRect rect, bool animated)
{
    view->setGridRect(rect, animated);
}
} // namespace

RT_IMPLEMENT(KWVideoTrimmerGridView)
{
    KWVideoTrimmerGridViewDelegate();
    cls.protocol("kw_resizeConrolDelegate");
    cls.property<&KWVideoTrimmerGridView::controlMinWidth, &KWVideoTrimmerGridView::setControlMinWidth>(
        "controlMinWidth");
    cls.property<&KWVideoTrimmerGridView::controlMaxWidth, &KWVideoTrimmerGridView::setControlMaxWidth>(
        "controlMaxWidth");
    cls.property<&KWVideoTrimmerGridView::progress, &KWVideoTrimmerGridView::setProgress>("progress");
    cls.method<&KWVideoTrimmerGridView::setHiddenProgress>("setHiddenProgress:");
    cls.property<&KWVideoTrimmerGridView::isEnabledLeftCorner, &KWVideoTrimmerGridView::setEnabledLeftCorner>(
        "enabledLeftCorner", rt::Ownership::Assign, "isEnabledLeftCorner");
    cls.property<&KWVideoTrimmerGridView::isEnabledRightCorner,
        &KWVideoTrimmerGridView::setEnabledRightCorner>(
        "enabledRightCorner", rt::Ownership::Assign, "isEnabledRightCorner");
    cls.property<&KWVideoTrimmerGridView::delegate, &KWVideoTrimmerGridView::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::leftCornerView>("leftCornerView", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::rightCornerView>("rightCornerView", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::centerCornerView>("centerCornerView", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::gridLayer>("gridLayer", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::bg_gridLayer>("bg_gridLayer", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::gridMaskLayer>("gridMaskLayer", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::slider>("slider", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerGridView::gridRect, &trimmerGridSetRect>("gridRect");
    cls.property<&KWVideoTrimmerGridView::initialRect>("initialRect");
    cls.method<&trimmerGridSetRectAnimated>("setGridRect:animated:");
    cls.method<&KWVideoTrimmerGridView::cropRectMakeWithResizeControlView>(
        "cropRectMakeWithResizeControlView:");
    cls.method<&KWVideoTrimmerGridView::kw_resizeConrolDidBeginResizing>("kw_resizeConrolDidBeginResizing:");
    cls.method<&KWVideoTrimmerGridView::kw_resizeConrolDidResizing>("kw_resizeConrolDidResizing:");
    cls.method<&KWVideoTrimmerGridView::kw_resizeConrolDidEndResizing>("kw_resizeConrolDidEndResizing:");
}
