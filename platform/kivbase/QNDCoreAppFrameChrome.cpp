// A frame's chrome: its title bar, its mask, the pull-down header of its page, bounce and the pop
// gesture.
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <algorithm>
#include <cmath>

namespace {

// P[0] of a window-call argument array A, when A[1] is a list.
rt::Id firstParameter(const NSArray* args)
{
    auto list = args ? rt::dynamicCast<NSArray>(args->objectAtIndexOrNil(1)) : nullptr;
    return list ? list->objectAtIndexOrNil(0) : nullptr;
}

rt::Ref<NSDictionary> firstDictionary(const NSArray* args)
{
    return rt::dynamicCast<NSDictionary>(firstParameter(args));
}

// A length of the options (against `reference`), else the fallback.
double lengthAt(const NSDictionary* options, const char* key, double reference, double fallback)
{
    double value = options ? PT_Parse_GetMeasurement(options->objectForKey(key).get(), reference) : -1;
    return value >= 0 && std::isfinite(value) ? std::min(value, 1e4) : fallback;
}

std::string captionAt(const NSDictionary* options, const char* state, const char* fallback)
{
    auto part = options ? rt::dynamicCast<NSDictionary>(options->objectForKey(state)) : nullptr;
    auto caption = part ? rt::dynamicCast<NSString>(part->objectForKey("caption")) : nullptr;
    return caption ? caption->utf8() : fallback;
}

bool supports(const NSDictionary* options)
{
    auto* flag = options ? dynamic_cast<const NSNumber*>(options->objectForKey("support").get()) : nullptr;
    return flag && flag->boolValue();
}

} // namespace

bool QNDCoreAppFrame::isTitleNViewAppendStatusbarHeight() const
{
    if (!m_titleBar)
        return false;
    auto host = superview();
    return frame().origin.y <= 0 && (!host || host->convertRectToView(frame(), nullptr).origin.y <= 0);
}

void QNDCoreAppFrame::applyChrome()
{
    auto style = this->style();
    if (m_titleBar)
        m_titleBar->removeFromSuperview();
    m_titleBar = style.titleNView ? QNDTitleNView::bar(this, style.titleNView.get()) : nullptr;
    if (m_titleBar) {
        if (auto title = docTitle())
            m_titleBar->setPageTitle(title->utf8());
        addSubview(m_titleBar);
    }
    if (style.mask && !m_mask) {
        m_mask = rt::make<UIView>();
        auto tap = rt::make<UITapGestureRecognizer>()->initWithTarget(rt::Id(this), rt::sel("maskTapped:"));
        m_mask->addGestureRecognizer(tap);
    }
    if (m_mask) {
        m_mask->removeFromSuperview();
        if (style.mask) {
            m_mask->setBackgroundColor(style.mask);
            addSubview(m_mask);
        } else {
            m_mask = nullptr;
        }
    }
    if (style.popGesture != H5WebviewPopGesture::None && !m_popPan) {
        auto pan = rt::make<UIScreenEdgePanGestureRecognizer>();
        pan->setEdges(2); // the left edge
        pan->initWithTarget(rt::Id(this), rt::sel("popPanned:"));
        addGestureRecognizer(pan);
        m_popPan = rt::Id(pan);
    }
    if (auto scroll = webviewScrollView(); scroll && !m_pagePan) {
        auto pan = rt::make<UIPanGestureRecognizer>();
        pan->initWithTarget(rt::Id(this), rt::sel("pagePanned:"));
        scroll->addGestureRecognizer(pan);
        m_pagePan = rt::Id(pan);
    }
    // A pan from the left edge is the pop gesture, not a pull of the page.
    auto pagePan = rt::dynamicCast<UIPanGestureRecognizer>(m_pagePan);
    auto popPan = rt::dynamicCast<UIPanGestureRecognizer>(m_popPan);
    if (pagePan && popPan && !m_popPanRequired) {
        pagePan->requireGestureRecognizerToFail(popPan);
        m_popPanRequired = true;
    }
    // The `pullToRefresh` style sets the header up as setPullToRefresh: does; restyling with the
    // same dictionary leaves the header as a later setPullToRefresh: made it.
    if (!style.pullToRefresh) {
        m_styledPull = nullptr;
    } else if (!m_styledPull || !m_styledPull->isEqual(style.pullToRefresh.get())) {
        m_styledPull = style.pullToRefresh;
        setPullToRefresh(style.pullToRefresh.get());
    }
    layoutChildren();
}

void QNDCoreAppFrame::maskTapped(rt::Object*)
{
    post(QNDCoreAppFrameMaskClickNotificationKey);
}

void QNDCoreAppFrame::setTitleNViewButtonBadge(const NSArray* args)
{
    if (m_titleBar)
        m_titleBar->setButtonBadge(firstDictionary(args).get());
}

void QNDCoreAppFrame::removeTitleNViewButtonBadge(const NSArray* args)
{
    if (m_titleBar)
        m_titleBar->removeButtonBadge(firstDictionary(args).get());
}

void QNDCoreAppFrame::showTitleNViewButtonRedDot(const NSArray* args)
{
    if (m_titleBar)
        m_titleBar->showButtonRedDot(firstDictionary(args).get());
}

void QNDCoreAppFrame::hideTitleNViewButtonRedDot(const NSArray* args)
{
    if (m_titleBar)
        m_titleBar->hideButtonRedDot(firstDictionary(args).get());
}

void QNDCoreAppFrame::setTitleNViewButtonStyle(const NSArray* args)
{
    if (m_titleBar)
        m_titleBar->setButtonStyle(firstDictionary(args).get());
}

void QNDCoreAppFrame::setTitleNViewSearchInputFocus(const NSArray* args)
{
    auto* focus = dynamic_cast<NSNumber*>(firstParameter(args).get());
    if (!m_titleBar || !m_titleBar->searchInput() || !focus)
        return;
    if (focus->boolValue())
        m_titleBar->searchInput()->becomeFirstResponder();
    else
        m_titleBar->searchInput()->resignFirstResponder();
}

void QNDCoreAppFrame::setTitleNViewSearchInputText(const NSArray* args)
{
    auto text = rt::dynamicCast<NSString>(firstParameter(args));
    if (m_titleBar && m_titleBar->searchInput() && text)
        m_titleBar->searchInput()->setText(text->utf8());
}

rt::Ref<NSString> QNDCoreAppFrame::getTitleNViewSearchInputText(const NSArray*) const
{
    if (!m_titleBar || !m_titleBar->searchInput())
        return nullptr;
    return nsstr(m_titleBar->searchInput()->text());
}

void QNDCoreAppFrame::placePage(double offset)
{
    m_pageOffset = offset;
    placeWebview();
    if (!m_refreshHeader)
        return;
    CGRect page = pageRect();
    double height = lengthAt(m_pullOptions.get(), "height", page.size.height, 50);
    m_refreshHeader->setFrame(
        { { page.origin.x, page.origin.y + offset - height }, { page.size.width, height } });
    m_refreshHeader->setHidden(offset <= 0);
}

void QNDCoreAppFrame::placePageAcross(double offset)
{
    m_pageOffsetX = offset;
    placeWebview();
}

void QNDCoreAppFrame::setPullToRefresh(const NSDictionary* options)
{
    m_pullOptions = options ? rt::Ref<NSDictionary>(options->mutableCopy()) : nullptr;
    if (!supports(m_pullOptions.get())) {
        if (m_refreshHeader)
            m_refreshHeader->removeFromSuperview();
        m_refreshHeader = nullptr;
        m_refreshing = false;
        placePage(0);
        return;
    }
    if (!m_refreshHeader) {
        m_refreshHeader = rt::make<UILabel>();
        m_refreshHeader->setTextAlignment(1);
        m_refreshHeader->setTextColor(UIColor::grayColor());
        insertSubviewAtIndex(m_refreshHeader, 0);
    }
    m_refreshHeader->setText(captionAt(m_pullOptions.get(), "contentdown", "Pull down to refresh"));
    placePage(m_pageOffset);
}

void QNDCoreAppFrame::beginPullToRefresh()
{
    if (!m_refreshHeader || m_refreshing)
        return;
    m_refreshing = true;
    m_refreshHeader->setText(captionAt(m_pullOptions.get(), "contentrefresh", "Refreshing..."));
    placePage(lengthAt(m_pullOptions.get(), "height", pageRect().size.height, 50));
    post(QNDCoreAppFrameRefreshTableHeaderEndNotificationKey);
}

void QNDCoreAppFrame::endPullToRefresh()
{
    if (!m_refreshing)
        return;
    m_refreshing = false;
    if (m_refreshHeader)
        m_refreshHeader->setText(captionAt(m_pullOptions.get(), "contentdown", "Pull down to refresh"));
    UIView::animateWithDuration(0.2, [&] { placePage(0); });
}

void QNDCoreAppFrame::setBounce(const NSDictionary* options)
{
    m_bounceOptions = options ? rt::Ref<NSDictionary>(options->mutableCopy()) : nullptr;
}

void QNDCoreAppFrame::resetBounce()
{
    placePageAcross(0);
    if (!m_refreshing)
        placePage(0);
}

void QNDCoreAppFrame::pagePanned(UIPanGestureRecognizer* pan)
{
    auto bounce = style().bounce;
    if (m_refreshing || bounce == H5WebviewBounce::None)
        return;
    CGPoint moved = pan->translationInView(this);
    if (pan->state() == UIGestureRecognizerStateBegan) {
        // The edge is chosen once, by the pan's first way: a pull down pulls the top edge.
        bool horizontal = std::abs(moved.x) > std::abs(moved.y);
        m_pullEdge = horizontal ? (moved.x > 0 ? PullEdge::Left : PullEdge::Right)
                                : (moved.y >= 0 ? PullEdge::Top : PullEdge::Bottom);
        bool vertical = !horizontal;
        bool allowed = vertical ? bounce != H5WebviewBounce::Horizontal || m_pullEdge == PullEdge::Top
                                : bounce == H5WebviewBounce::Horizontal || bounce == H5WebviewBounce::All;
        if (!allowed)
            m_pullEdge = PullEdge::None;
    }
    if (m_pullEdge == PullEdge::None)
        return;
    CGRect page = pageRect();
    bool vertical = m_pullEdge == PullEdge::Top || m_pullEdge == PullEdge::Bottom;
    double extent = vertical ? page.size.height : page.size.width;
    double along = m_pullEdge == PullEdge::Top ? moved.y
        : m_pullEdge == PullEdge::Bottom       ? -moved.y
        : m_pullEdge == PullEdge::Left         ? moved.x
                                               : -moved.x;
    double pulled = std::max(0.0, along);
    static constexpr const char* kEdgeNames[] = { "", "top", "bottom", "left", "right" };
    const char* edge = kEdgeNames[static_cast<int>(m_pullEdge)];
    auto position = m_bounceOptions ? rt::dynamicCast<NSDictionary>(m_bounceOptions->objectForKey("position"))
                                    : nullptr;
    double bounceAt = lengthAt(position.get(), edge, extent, -1);
    bool refreshes = m_pullEdge == PullEdge::Top && m_refreshHeader;
    double range = lengthAt(m_pullOptions.get(), "range", extent, 100);
    if (!refreshes && bounceAt <= 0)
        return;
    // Where the page goes for a pull of `distance`: down for the top edge, and so on.
    auto move = [&](double distance) {
        switch (m_pullEdge) {
        case PullEdge::Top:
            placePage(distance);
            break;
        case PullEdge::Bottom:
            placePage(-distance);
            break;
        case PullEdge::Left:
            placePageAcross(distance);
            break;
        case PullEdge::Right:
            placePageAcross(-distance);
            break;
        case PullEdge::None:
            break;
        }
    };
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
        move(std::min(pulled / 2, std::max(refreshes ? range : 0.0, bounceAt) * 1.5));
        if (refreshes)
            m_refreshHeader->setText(pulled / 2 >= range
                    ? captionAt(m_pullOptions.get(), "contentover", "Release to refresh")
                    : captionAt(m_pullOptions.get(), "contentdown", "Pull down to refresh"));
        break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
        double reached = pulled / 2;
        bool ended = pan->state() == UIGestureRecognizerStateEnded;
        if (ended && refreshes && reached >= range) {
            beginPullToRefresh();
            break;
        }
        if (ended && bounceAt > 0 && reached >= bounceAt)
            post(QNDCoreAppFrameSlideBounceNotificationKey,
                NSDictionary::dictionary(
                    { { nsstr("status"), nsstr("afterSlide") }, { nsstr("direction"), nsstr(edge) },
                        { nsstr("offset"), NSNumber::numberWithDouble(reached) } }));
        UIView::animateWithDuration(0.2, [&] {
            placePageAcross(0);
            placePage(0);
        });
        break;
    }
    default:
        break;
    }
}

void QNDCoreAppFrame::popPanned(UIPanGestureRecognizer* pan)
{
    auto gesture = style().popGesture;
    auto window = superview();
    if (gesture == H5WebviewPopGesture::None || !window || belongTo() != QNDCoreBelongToWindow)
        return;
    double width = bounds().size.width;
    double moved = std::clamp(pan->translationInView(window.get()).x, 0.0, width);
    double progress = width > 0 ? std::round(moved / width * 100) : 0;
    auto info = [&](const char* key, rt::Id value) {
        return NSDictionary::dictionary({ { nsstr(key), std::move(value) } });
    };
    CGRect rest = frame();
    rest.origin.x = 0;
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        post(QNDCoreAppFramePopGestureStartNotificationKey,
            info("progress", NSNumber::numberWithDouble(progress)));
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        CGRect now = rest;
        now.origin.x = moved;
        setFrame(now);
        if (pan->state() == UIGestureRecognizerStateChanged)
            post(QNDCoreAppFramePopGestureMoveNotificationKey,
                info("progress", NSNumber::numberWithDouble(progress)));
        break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
        bool done = pan->state() == UIGestureRecognizerStateEnded && moved > width / 3;
        post(QNDCoreAppFramePopGestureEndNotificationKey, info("result", NSNumber::numberWithBool(done)));
        rt::Ref<QNDCoreAppFrame> self(this);
        auto app = appContext();
        if (!done || !app) {
            UIView::animateWithDuration(0.2, [&] { setFrame(rest); });
            break;
        }
        setFrame(rest);
        if (gesture == H5WebviewPopGesture::Close)
            app->appWindow()->closeFrame(self, "slide-out-right", 0.2);
        else
            app->appWindow()->hideFrame(self, "slide-out-right", 0.2);
        break;
    }
    default:
        break;
    }
}
