#include "editor/KWGridView.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kInset = 20;
constexpr uint64_t kExtraOffset = 100;
constexpr uint64_t kFirstExtra = 101;

struct BuiltInRatio final {
    double horizontalWidth;
    double horizontalHeight;
    const char* horizontalDesc;
    const char* verticalDesc;
};

// aspectRatio 2 to 8; the portrait form swaps the pair.
constexpr BuiltInRatio kBuiltInRatios[] = {
    { 1, 1, "1x1", "1x1" },
    { 3, 2, "3x2", "2x3" },
    { 4, 3, "4x3", "3x4" },
    { 5, 3, "5x3", "3x5" },
    { 15, 9, "15x9", "9x15" },
    { 16, 9, "16x9", "9x16" },
    { 16, 10, "16x10", "10x16" },
};

bool isFiniteRect(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

bool isQuarterTurn(int64_t angle)
{
    return angle == 90 || angle == 270 || angle == -90 || angle == -270;
}

// The bounds inset on every side, shrinking to nothing rather than turning inside out.
CGRect insetBounds(CGRect bounds)
{
    return { { bounds.origin.x + kInset, bounds.origin.y + kInset },
        { std::max(0.0, bounds.size.width - 2 * kInset), std::max(0.0, bounds.size.height - 2 * kInset) } };
}

rt::Ref<NSArray> textArray(const std::vector<std::string>& texts)
{
    std::vector<rt::Id> items;
    items.reserve(texts.size());
    for (const auto& text : texts)
        items.push_back(NSString::string(text));
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSArray> builtInDescs(bool horizontally)
{
    auto make = [](bool horizontal) {
        std::vector<std::string> texts { "Original" };
        for (const auto& ratio : kBuiltInRatios)
            texts.emplace_back(horizontal ? ratio.horizontalDesc : ratio.verticalDesc);
        return textArray(texts);
    };
    static const rt::Ref<NSArray> horizontal = make(true);
    static const rt::Ref<NSArray> vertical = make(false);
    return horizontally ? horizontal : vertical;
}

double ceilOf(double value)
{
    return std::ceil(value);
}

} // namespace

rt::Protocol* KWGridViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWGridViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_gridViewDidBeginResizing:", "kw_gridViewDidResizing:",
                 "kw_gridViewDidEndResizing:", "kw_gridViewDidAspectRatio:" })
            made->addMethod({ rt::sel(selector), "v@:@", true, true });
        return made;
    }();
    return protocol;
}

rt::Protocol* KWExtraAspectRatioProtocol()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWExtraAspectRatioProtocol");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_aspectWidth"), "i@:", true, true });
        made->addMethod({ rt::sel("kw_aspectHeight"), "i@:", true, true });
        made->addMethod({ rt::sel("kw_aspectDelimiter"), "@@:", true, true });
        made->addMethod({ rt::sel("autoAspectRatio"), "B@:", true, true });
        return made;
    }();
    return protocol;
}

KWGridView::KWGridView()
    : KWGridView(CGRect {})
{
}

KWGridView::KWGridView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

rt::Ref<KWGridView> KWGridView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    // The mask cuts its hole in its own bounds, so it takes the new ones first.
    if (auto mask = gridMaskLayer())
        mask->setFrame(bounds());
    if (auto grid = gridLayer())
        grid->setFrame(bounds());
    setGridRect(insetBounds(bounds()));
    m_controlMaxRect = insetBounds(bounds());
    setNeedsLayout();
    return rt::Ref<KWGridView>(this);
}

void KWGridView::customInit()
{
    auto mask = KWGridMaskLayer::layer();
    mask->setFrame(bounds());
    mask->setMaskColor(UIColor::colorWithWhite(0, 0.5)->CGColor());
    layer()->addSublayer(mask);
    m_gridMaskLayer = mask;

    auto grid = KWGridLayer::layer();
    grid->setFrame(bounds());
    grid->setLineWidth(2);
    grid->setBgColor(UIColor::clearColor());
    grid->setGridColor(UIColor::whiteColor());
    layer()->addSublayer(grid);
    m_gridLayer = grid;

    setGridRect(insetBounds(bounds()));
    m_controlMinSize = { 80, 80 };
    m_controlMaxRect = insetBounds(bounds());
    m_controlSize = {};
    setShowMaskLayer(true);

    m_topLeftCornerView = createResizeControl();
    m_topRightCornerView = createResizeControl();
    m_bottomLeftCornerView = createResizeControl();
    m_bottomRightCornerView = createResizeControl();
    m_topEdgeView = createResizeControl();
    m_leftEdgeView = createResizeControl();
    m_bottomEdgeView = createResizeControl();
    m_rightEdgeView = createResizeControl();
}

rt::Ref<KWResizeControl> KWGridView::createResizeControl()
{
    auto control = rt::make<KWResizeControl>(CGRect { {}, { 30, 30 } });
    control->setDelegate(rt::Id(this));
    addSubview(control);
    return control;
}

void KWGridView::layoutSubviews()
{
    if (auto mask = gridMaskLayer())
        mask->setFrame(bounds());
    if (auto grid = gridLayer())
        grid->setFrame(bounds());
    auto tl = topLeftCornerView(), tr = topRightCornerView(), bl = bottomLeftCornerView(),
         br = bottomRightCornerView();
    if (!tl || !tr || !bl || !br)
        return;
    const CGRect g = m_gridRect;
    const double left = g.origin.x, top = g.origin.y, right = left + g.size.width,
                 bottom = top + g.size.height;
    tl->setCenter({ left, top });
    tr->setCenter({ right, top });
    bl->setCenter({ left, bottom });
    br->setCenter({ right, bottom });
    const CGRect ftl = tl->frame(), ftr = tr->frame(), fbl = bl->frame(), fbr = br->frame();
    auto gap = [](double from, double to) { return std::max(0.0, to - from); };
    if (auto top_ = topEdgeView()) {
        double h = top_->frame().size.height;
        top_->setFrame({ { ftl.origin.x + ftl.size.width, top - h / 2 },
            { gap(ftl.origin.x + ftl.size.width, ftr.origin.x), h } });
    }
    if (auto bottom_ = bottomEdgeView()) {
        double h = bottom_->frame().size.height;
        bottom_->setFrame({ { fbl.origin.x + fbl.size.width, fbl.origin.y },
            { gap(fbl.origin.x + fbl.size.width, fbr.origin.x), h } });
    }
    if (auto left_ = leftEdgeView()) {
        double w = left_->frame().size.width;
        left_->setFrame({ { left - w / 2, ftl.origin.y + ftl.size.height },
            { w, gap(ftl.origin.y + ftl.size.height, fbl.origin.y) } });
    }
    if (auto right_ = rightEdgeView()) {
        double w = right_->frame().size.width;
        right_->setFrame({ { right - w / 2, ftr.origin.y + ftr.size.height },
            { w, gap(ftr.origin.y + ftr.size.height, fbr.origin.y) } });
    }
}

void KWGridView::setShowMaskLayer(bool show)
{
    if (show != m_showMaskLayer) {
        m_showMaskLayer = show;
        if (auto mask = gridMaskLayer()) {
            if (show)
                mask->setMaskRect(m_gridRect, true);
            else
                mask->clearMaskWithAnimated(true);
        }
    }
    setUserInteractionEnabled(show);
}

void KWGridView::tellDelegate(const char* selector)
{
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this));
}

bool KWGridView::ratioHorizontally() const
{
    return isQuarterTurn(m_angle) ? !m_aspectRatioHorizontally : m_aspectRatioHorizontally;
}

KWGridView::ExtraRatio KWGridView::readExtraRatio(const rt::Id& entry)
{
    ExtraRatio ratio;
    if (!entry)
        return ratio;
    // Absolute values in 64 bits: the most negative 32-bit number has no 32-bit opposite.
    if (rt::respondsTo(entry, rt::sel("kw_aspectWidth")))
        ratio.width = std::llabs(static_cast<int64_t>(rt::send<int32_t>(entry, rt::sel("kw_aspectWidth"))));
    if (rt::respondsTo(entry, rt::sel("kw_aspectHeight")))
        ratio.height = std::llabs(static_cast<int64_t>(rt::send<int32_t>(entry, rt::sel("kw_aspectHeight"))));
    ratio.delimiter = "x";
    if (rt::respondsTo(entry, rt::sel("kw_aspectDelimiter"))) {
        if (auto text = rt::dynamicCast<NSString>(rt::send<rt::Id>(entry, rt::sel("kw_aspectDelimiter"))))
            ratio.delimiter = text->utf8();
    }
    if (rt::respondsTo(entry, rt::sel("autoAspectRatio")))
        ratio.autoAspectRatio = rt::send<bool>(entry, rt::sel("autoAspectRatio"));
    return ratio;
}

CGSize KWGridView::aspectRatioSize() const
{
    const bool horizontally = ratioHorizontally();
    const uint64_t value = m_aspectRatio;
    if (value == 1) {
        CGSize size = m_controlSize;
        // No usable image size yet (or a nonsensical one): no ratio.
        if (!(std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0))
            return {};
        return horizontally ? CGSize { 1, size.height / size.width } : CGSize { size.width / size.height, 1 };
    }
    if (value >= 2 && value <= 8) {
        const auto& ratio = kBuiltInRatios[value - 2];
        return horizontally ? CGSize { ratio.horizontalWidth, ratio.horizontalHeight }
                            : CGSize { ratio.horizontalHeight, ratio.horizontalWidth };
    }
    if (value >= kFirstExtra && m_extraAspectRatioList
        && value - kFirstExtra < m_extraAspectRatioList->count()) {
        ExtraRatio extra = readExtraRatio(m_extraAspectRatioList->objectAtIndex(value - kFirstExtra));
        if (extra.width == 0 || extra.height == 0)
            return {};
        CGSize size { static_cast<double>(extra.width), static_cast<double>(extra.height) };
        bool swap = extra.autoAspectRatio ? horizontally : isQuarterTurn(m_angle);
        return swap ? CGSize { size.height, size.width } : size;
    }
    return {};
}

rt::Ref<NSArray> KWGridView::extraDescs(bool horizontally) const
{
    std::vector<std::string> texts;
    for (const auto& entry : m_extraAspectRatioList->items()) {
        ExtraRatio ratio = readExtraRatio(entry);
        bool heightFirst = horizontally && ratio.autoAspectRatio;
        int64_t first = heightFirst ? ratio.height : ratio.width;
        int64_t second = heightFirst ? ratio.width : ratio.height;
        texts.push_back(std::to_string(first) + ratio.delimiter + std::to_string(second));
    }
    return textArray(texts);
}

rt::Ref<NSArray> KWGridView::aspectRatioDescs()
{
    if (!m_extraAspectRatioList)
        return builtInDescs(m_aspectRatioHorizontally);
    auto& kept
        = m_aspectRatioHorizontally ? m_extraAspectRatioHorizontallyDescs : m_extraAspectRatioVerticalDescs;
    if (!kept)
        kept = extraDescs(m_aspectRatioHorizontally);
    return kept;
}

void KWGridView::setAspectRatio(uint64_t index, bool animated)
{
    uint64_t value = index;
    if (m_extraAspectRatioList && index != 0)
        value = index > std::numeric_limits<uint64_t>::max() - kExtraOffset
            ? std::numeric_limits<uint64_t>::max()
            : index + kExtraOffset;
    if (m_aspectRatio == value)
        return;
    m_aspectRatio = value;
    CGSize ratio = aspectRatioSize();
    if (ratio.width == 0 || ratio.height == 0)
        return;
    rt::Weak<KWGridView> weakSelf { rt::Ref<KWGridView>(this) };
    setGridRect(m_gridRect, false, animated, [weakSelf](bool) {
        if (auto self = weakSelf.lock())
            self->tellDelegate("kw_gridViewDidAspectRatio:");
    });
}

void KWGridView::setGridRect(CGRect rect, bool updateMask, bool animated, Completion completion)
{
    CGSize ratio = aspectRatioSize();
    if (isFiniteRect(rect) && ratio.width != 0 && ratio.height != 0) {
        const double w = rect.size.width, h = rect.size.height;
        const double needed = w * ratio.height / ratio.width;
        const double maxHeight = m_controlMaxRect.size.height;
        double width = w, height = needed;
        if (needed > maxHeight) {
            height = maxHeight;
            width = w * maxHeight / needed;
            rect.origin.x += (w - width) / 2;
        }
        rect.origin.y += (h - height) / 2;
        rect.size = { width, height };
    }
    if (!isFiniteRect(rect)) {
        if (completion)
            completion(false);
        return;
    }
    m_gridRect = rect;
    setNeedsLayout();
    if (auto grid = gridLayer())
        grid->setGridRect(rect, animated, std::move(completion));
    else if (completion)
        completion(true);
    if (updateMask && m_showMaskLayer) {
        if (auto mask = gridMaskLayer())
            mask->setMaskRect(rect, true);
    }
}

void KWGridView::setCircle(bool circle)
{
    if (auto grid = gridLayer())
        grid->setCircle(circle);
    if (auto mask = gridMaskLayer())
        mask->setCircle(circle);
}

CGRect KWGridView::cropRectMakeWithResizeControlView(KWResizeControl* control)
{
    enum class Handle { TopLeft, TopRight, BottomLeft, BottomRight, Top, Left, Bottom, Right };
    Handle handle;
    if (!control)
        return m_gridRect;
    if (control == m_topLeftCornerView.lock().get())
        handle = Handle::TopLeft;
    else if (control == m_topRightCornerView.lock().get())
        handle = Handle::TopRight;
    else if (control == m_bottomLeftCornerView.lock().get())
        handle = Handle::BottomLeft;
    else if (control == m_bottomRightCornerView.lock().get())
        handle = Handle::BottomRight;
    else if (control == m_topEdgeView.lock().get())
        handle = Handle::Top;
    else if (control == m_leftEdgeView.lock().get())
        handle = Handle::Left;
    else if (control == m_bottomEdgeView.lock().get())
        handle = Handle::Bottom;
    else if (control == m_rightEdgeView.lock().get())
        handle = Handle::Right;
    else
        return m_gridRect;

    const CGRect I = m_initialRect;
    const double ix = I.origin.x, iy = I.origin.y, iw = I.size.width, ih = I.size.height;
    const double iRight = ix + iw, iBottom = iy + ih;
    const double tx = control->translation().x, ty = control->translation().y;
    const CGSize ratio = aspectRatioSize();
    const bool fixed = ratio.width != 0 && ratio.height != 0;
    const double k = ratio.width != 0 ? ratio.height / ratio.width : 0;
    const double j = ratio.height != 0 ? ratio.width / ratio.height : 0;

    double x = 0, y = 0, w = 0, h = 0;
    switch (handle) {
    case Handle::Top:
        x = ix + j * ty / 2, y = iy + ty, w = iw - j * ty, h = ih - ty;
        break;
    case Handle::Bottom:
        x = ix - j * ty / 2, y = iy, w = iw + j * ty, h = ih + ty;
        break;
    case Handle::Left:
        x = ix + tx, y = iy + k * tx / 2, w = iw - tx, h = ih - k * tx;
        break;
    case Handle::Right:
        x = ix, y = iy - k * tx / 2, w = iw + tx, h = ih + k * tx;
        break;
    default:
        if (!fixed) {
            switch (handle) {
            case Handle::TopLeft:
                x = ix + tx, y = iy + ty, w = iw - tx, h = ih - ty;
                break;
            case Handle::TopRight:
                x = ix, y = iy + ty, w = iw + tx, h = ih - ty;
                break;
            case Handle::BottomLeft:
                x = ix + tx, y = iy, w = iw - tx, h = ih + ty;
                break;
            default:
                x = ix, y = iy, w = iw + tx, h = ih + ty;
                break;
            }
        } else {
            // Both movements counted positive towards the opposite corner; a landscape crop follows
            // the one that makes it smaller, a portrait crop the one that makes it larger.
            double across = 0, along = 0;
            switch (handle) {
            case Handle::TopLeft:
                across = tx, along = ty;
                break;
            case Handle::TopRight:
                across = -tx, along = ty;
                break;
            case Handle::BottomLeft:
                across = tx, along = -ty;
                break;
            default:
                across = -tx, along = -ty;
                break;
            }
            const double n = m_aspectRatioHorizontally ? std::max(across, along) : std::min(across, along);
            w = iw - n, h = ih - n * k;
            x = (handle == Handle::TopLeft || handle == Handle::BottomLeft) ? ix + n : ix;
            y = (handle == Handle::TopLeft || handle == Handle::TopRight) ? iy + n * k : iy;
        }
        break;
    }

    const CGSize minSize = m_controlMinSize;
    if (fixed && ceilOf(w) < ceilOf(minSize.width) && ceilOf(h) < ceilOf(minSize.height))
        return m_gridRect;

    const CGRect M = m_controlMaxRect;
    const double mLeft = M.origin.x, mTop = M.origin.y, mRight = mLeft + M.size.width,
                 mBottom = mTop + M.size.height;
    if (ceilOf(x) < ceilOf(mLeft))
        x = mLeft, w = iRight - x;
    if (ceilOf(y) < ceilOf(mTop))
        y = mTop, h = iBottom - y;
    if (ceilOf(x + w) > ceilOf(mRight))
        w = mRight - x;
    if (ceilOf(y + h) > ceilOf(mBottom))
        h = mBottom - y;

    const bool keepsRight
        = handle == Handle::TopLeft || handle == Handle::Left || handle == Handle::BottomLeft;
    const bool keepsBottom = handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight;
    const bool sideEdge = handle == Handle::Left || handle == Handle::Right;
    const bool endEdge = handle == Handle::Top || handle == Handle::Bottom;
    if (ceilOf(w) <= ceilOf(minSize.width)) {
        w = minSize.width;
        if (keepsRight)
            x = iRight - w;
        if (fixed) {
            h = k * w;
            if (sideEdge)
                y = iBottom - ih / 2 - h / 2;
            if (endEdge)
                x = iRight - iw / 2 - w / 2;
            if (keepsBottom)
                y = iBottom - h;
        }
    }
    if (ceilOf(h) <= ceilOf(minSize.height)) {
        h = minSize.height;
        if (keepsBottom)
            y = iBottom - h;
        if (fixed) {
            if (sideEdge)
                y = iBottom - ih / 2 - h / 2;
            w = j * h;
            if (endEdge)
                x = iRight - iw / 2 - w / 2;
            if (keepsRight)
                x = iRight - w;
        }
    }
    if (fixed) {
        if (w == M.size.width) {
            y = iy;
            h = k * w;
        } else if (h == M.size.height) {
            x = ix;
            w = j * h;
        }
    }
    return { { x, y }, { w, h } };
}

void KWGridView::enableCornerViewUserInteraction(UIView* view)
{
    for (const auto& subview : subviews()) {
        if (dynamic_cast<KWResizeControl*>(subview.get()))
            subview->setUserInteractionEnabled(!view || view == subview.get());
    }
}

rt::Ref<UIView> KWGridView::hitTest(CGPoint point, const rt::Id& event)
{
    // A touch that starts no drag (a tap on a handle) never ends one, so outside a drag every handle
    // is offered again; otherwise one tap would leave the other handles untouchable.
    if (!m_dragging)
        enableCornerViewUserInteraction(nullptr);
    auto hit = UIView::hitTest(point, event);
    if (hit.get() == this)
        return nullptr;
    enableCornerViewUserInteraction(hit.get());
    return hit;
}

void KWGridView::kw_resizeConrolDidBeginResizing(KWResizeControl*)
{
    m_initialRect = m_gridRect;
    m_dragging = true;
    tellDelegate("kw_gridViewDidBeginResizing:");
}

void KWGridView::kw_resizeConrolDidResizing(KWResizeControl* control)
{
    CGRect rect = cropRectMakeWithResizeControlView(control);
    setGridRectMaskLayer(rect, false);
    tellDelegate("kw_gridViewDidResizing:");
}

void KWGridView::kw_resizeConrolDidEndResizing(KWResizeControl*)
{
    // Kept alive through the delegate's answer.
    rt::Ref<KWGridView> self(this);
    enableCornerViewUserInteraction(nullptr);
    tellDelegate("kw_gridViewDidEndResizing:");
    m_dragging = false;
}

namespace {
void setGridRectPlain(KWGridView* view, CGRect rect)
{
    view->setGridRect(rect);
}
void setGridRectMaskLayer(KWGridView* view, CGRect rect, bool mask)
{
    view->setGridRectMaskLayer(rect, mask);
}
void setGridRectAnimated(KWGridView* view, CGRect rect, bool animated)
{
    view->setGridRectAnimated(rect, animated);
}
void setGridRectMaskLayerAnimated(KWGridView* view, CGRect rect, bool mask, bool animated)
{
    view->setGridRect(rect, mask, animated);
}
void setGridRectCompletion(
    KWGridView* view, CGRect rect, bool mask, bool animated, rt::Ref<rt::Block> completion)
{
    KWGridView::Completion call;
    if (completion)
        call = [completion](bool finished) { completion->call<void>(finished); };
    view->setGridRect(rect, mask, animated, std::move(call));
}
void setAspectRatioPlain(KWGridView* view, uint64_t index)
{
    view->setAspectRatio(index);
}
void setAspectRatioAnimated(KWGridView* view, uint64_t index, bool animated)
{
    view->setAspectRatio(index, animated);
}
rt::Ref<KWResizeControl> createResizeControl(KWGridView* view)
{
    return view->createResizeControl();
}
} // namespace

RT_IMPLEMENT(KWGridView)
{
    KWGridViewDelegate();
    KWExtraAspectRatioProtocol();
    kw_resizeConrolDelegate();
    cls.protocol("kw_resizeConrolDelegate");
    cls.method<&KWGridView::initWithFrame>("initWithFrame:");
    cls.property<&KWGridView::isDragging>("dragging", rt::Ownership::Assign, "isDragging");
    cls.property<&KWGridView::showMaskLayer, &KWGridView::setShowMaskLayer>("showMaskLayer");
    cls.property<&KWGridView::aspectRatioHorizontally, &KWGridView::setAspectRatioHorizontally>(
        "aspectRatioHorizontally");
    cls.property<&KWGridView::extraAspectRatioList, &KWGridView::setExtraAspectRatioList>(
        "extraAspectRatioList", rt::Ownership::Strong);
    cls.property<&KWGridView::angle, &KWGridView::setAngle>("angle");
    cls.property<&KWGridView::aspectRatio, &setAspectRatioPlain>("aspectRatio");
    cls.method<&setAspectRatioAnimated>("setAspectRatio:animated:");
    cls.method<&KWGridView::setAspectRatioWithoutDelegate>("setAspectRatioWithoutDelegate:");
    cls.property<&KWGridView::delegate, &KWGridView::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&KWGridView::topLeftCornerView>("topLeftCornerView", rt::Ownership::Weak);
    cls.property<&KWGridView::topRightCornerView>("topRightCornerView", rt::Ownership::Weak);
    cls.property<&KWGridView::bottomLeftCornerView>("bottomLeftCornerView", rt::Ownership::Weak);
    cls.property<&KWGridView::bottomRightCornerView>("bottomRightCornerView", rt::Ownership::Weak);
    cls.property<&KWGridView::topEdgeView>("topEdgeView", rt::Ownership::Weak);
    cls.property<&KWGridView::leftEdgeView>("leftEdgeView", rt::Ownership::Weak);
    cls.property<&KWGridView::bottomEdgeView>("bottomEdgeView", rt::Ownership::Weak);
    cls.property<&KWGridView::rightEdgeView>("rightEdgeView", rt::Ownership::Weak);
    cls.property<&KWGridView::gridMaskLayer>("gridMaskLayer", rt::Ownership::Weak);
    cls.property<&KWGridView::gridLayer>("gridLayer", rt::Ownership::Weak);
    cls.property<&KWGridView::extraAspectRatioVerticalDescs>(
        "extraAspectRatioVerticalDescs", rt::Ownership::Strong);
    cls.property<&KWGridView::extraAspectRatioHorizontallyDescs>(
        "extraAspectRatioHorizontallyDescs", rt::Ownership::Strong);
    cls.property<&KWGridView::controlMinSize, &KWGridView::setControlMinSize>("controlMinSize");
    cls.property<&KWGridView::controlSize, &KWGridView::setControlSize>("controlSize");
    cls.property<&KWGridView::gridRect, &setGridRectPlain>("gridRect");
    cls.property<&KWGridView::controlMaxRect, &KWGridView::setControlMaxRect>("controlMaxRect");
    cls.property<&KWGridView::initialRect, &KWGridView::setInitialRect>("initialRect");
    cls.property<&KWGridView::aspectRatioSize>("aspectRatioSize");
    cls.property<&KWGridView::aspectRatioDescs>("aspectRatioDescs", rt::Ownership::Strong);
    cls.method<&setGridRectMaskLayer>("setGridRect:maskLayer:");
    cls.method<&setGridRectAnimated>("setGridRect:animated:");
    cls.method<&setGridRectMaskLayerAnimated>("setGridRect:maskLayer:animated:");
    cls.method<&setGridRectCompletion>("setGridRect:maskLayer:animated:completion:");
    cls.method<&KWGridView::setCircle>("setCircle:");
    cls.method<&createResizeControl>("createResizeControl");
    cls.method<&KWGridView::cropRectMakeWithResizeControlView>("cropRectMakeWithResizeControlView:");
    cls.method<&KWGridView::enableCornerViewUserInteraction>("enableCornerViewUserInteraction:");
    cls.method<&KWGridView::kw_resizeConrolDidBeginResizing>("kw_resizeConrolDidBeginResizing:");
    cls.method<&KWGridView::kw_resizeConrolDidResizing>("kw_resizeConrolDidResizing:");
    cls.method<&KWGridView::kw_resizeConrolDidEndResizing>("kw_resizeConrolDidEndResizing:");
}
