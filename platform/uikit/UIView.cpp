#include "platform/uikit/UIView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "platform/uikit/UIViewConstraints.h"
#include "platform/uikit/UIViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

UIUserInterfaceStyle g_systemStyle { UIUserInterfaceStyleLight };

// Views that asked for layout while in a window; the next main-loop turn lays their windows out,
// as the platform's display cycle does at the end of a run-loop turn.
std::vector<rt::Weak<UIView>>& pendingLayout()
{
    // Never destroyed: a pass still queued when the program ends may be dropped after statics go.
    static auto* views = new std::vector<rt::Weak<UIView>>;
    return *views;
}

void runLayoutPass()
{
    auto views = std::move(pendingLayout());
    pendingLayout().clear();
    // Each window once: a pass goes through the whole tree, and a grid's frame can leave dozens of
    // its views waiting. A view that asks again during the pass is queued for the next turn.
    std::vector<rt::Ref<UIView>> laidOut;
    for (auto& weak : views) {
        if (rt::Ref<UIView> view = weak.lock()) {
            rt::Ref<UIView> window = view->window();
            if (!window || std::find(laidOut.begin(), laidOut.end(), window) != laidOut.end())
                continue;
            laidOut.push_back(window);
            window->layoutIfNeeded();
        }
    }
}

// The pass posted for the pending views. One dropped without running (a test fixture empties the
// main queue) forgets them, or no later request would ever post a pass again.
class LayoutPassTask final {
public:
    LayoutPassTask() = default;
    LayoutPassTask(LayoutPassTask&& other) noexcept
        : m_armed(std::exchange(other.m_armed, false))
    {
    }
    LayoutPassTask& operator=(LayoutPassTask&&) = delete;
    ~LayoutPassTask()
    {
        if (m_armed)
            pendingLayout().clear();
    }
    void operator()()
    {
        m_armed = false;
        runLayoutPass();
    }

private:
    bool m_armed { true };
};

rt::Class* windowClass()
{
    // Looked up by name: the window class lives above this file and may not be linked in.
    static rt::Class* cls = nullptr;
    if (!cls)
        cls = rt::classFromString("UIWindow");
    return cls;
}

} // namespace

CGRect UIViewContentModeRect(UIViewContentMode mode, CGSize content, CGRect bounds)
{
    const double w = bounds.size.width;
    const double h = bounds.size.height;
    const double x = bounds.origin.x;
    const double y = bounds.origin.y;
    switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        if (content.width <= 0 || content.height <= 0)
            return bounds;
        double sx = w / content.width;
        double sy = h / content.height;
        double s = mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        CGSize size { content.width * s, content.height * s };
        return { { x + (w - size.width) / 2, y + (h - size.height) / 2 }, size };
    }
    case UIViewContentModeCenter:
        return { { x + (w - content.width) / 2, y + (h - content.height) / 2 }, content };
    case UIViewContentModeTop:
        return { { x + (w - content.width) / 2, y }, content };
    case UIViewContentModeBottom:
        return { { x + (w - content.width) / 2, y + h - content.height }, content };
    case UIViewContentModeLeft:
        return { { x, y + (h - content.height) / 2 }, content };
    case UIViewContentModeRight:
        return { { x + w - content.width, y + (h - content.height) / 2 }, content };
    case UIViewContentModeTopLeft:
        return { { x, y }, content };
    case UIViewContentModeTopRight:
        return { { x + w - content.width, y }, content };
    case UIViewContentModeBottomLeft:
        return { { x, y + h - content.height }, content };
    case UIViewContentModeBottomRight:
        return { { x + w - content.width, y + h - content.height }, content };
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
        break;
    }
    return bounds;
}

UIView::UIView() = default;

rt::Class* UIView::layerClass() const
{
    return CALayer::staticClass();
}

rt::Ref<CALayer> UIView::layer() const
{
    if (!m_layer) {
        rt::Class* cls = layerClass();
        rt::Ref<CALayer> made = cls && cls->isSubclassOf(CALayer::staticClass())
            ? rt::dynamicCast<CALayer>(cls->alloc())
            : nullptr;
        m_layer = made ? made : rt::make<CALayer>();
        m_layer->attachToView(const_cast<UIView*>(this));
    }
    return m_layer;
}

UIView::UIView(CGRect frame)
    : UIView()
{
    setFrame(frame);
}

UIView::~UIView()
{
    UIViewDropConstraints(this);
}

rt::Ref<UIView> UIView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<UIView>(this);
}

CGRect UIView::frame() const
{
    CGRect local { { -m_bounds.size.width / 2, -m_bounds.size.height / 2 }, m_bounds.size };
    if (!CGAffineTransformIsIdentity(m_transform))
        local = CGRectApplyAffineTransform(local, m_transform);
    return CGRectOffset(local, m_center.x, m_center.y);
}

void UIView::setFrame(CGRect frame)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setFrame:]");
    frame = CGRectStandardize(frame);
    CGSize oldSize = m_bounds.size;
    CGSize size = frame.size;
    if (m_transform.b == 0 && m_transform.c == 0) {
        // A plain scale: the bounds are the frame seen through the inverse scale.
        if (m_transform.a != 0)
            size.width /= std::fabs(m_transform.a);
        if (m_transform.d != 0)
            size.height /= std::fabs(m_transform.d);
    } else {
        size = m_bounds.size;
    }
    m_center = { CGRectGetMidX(frame), CGRectGetMidY(frame) };
    m_bounds.size = size;
    geometryChanged(oldSize, "frame");
}

void UIView::setBounds(CGRect bounds)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setBounds:]");
    CGSize oldSize = m_bounds.size;
    m_bounds = bounds;
    geometryChanged(oldSize, "bounds");
}

void UIView::setCenter(CGPoint center)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setCenter:]");
    m_center = center;
    UIViewAnimationRecorder::noteChange(*this, "center");
}

void UIView::setTransform(CGAffineTransform transform)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setTransform:]");
    m_transform = transform;
    UIViewAnimationRecorder::noteChange(*this, "transform");
}

void UIView::geometryChanged(CGSize oldSize, const char* key)
{
    UIViewAnimationRecorder::noteChange(*this, key);
    boundsDidChange();
    if (oldSize != m_bounds.size) {
        resizeSubviews(oldSize);
        setNeedsLayout();
    }
}

void UIView::resizeSubviews(CGSize oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    for (auto& subview : std::vector(m_subviews))
        subview->applyAutoresizing(oldSize, m_bounds.size);
}

namespace {
// Spreads `delta` over the flexible parts of one axis in proportion to their current lengths (all
// equally when they are all zero); answers the changes of the leading margin and the length.
std::pair<double, double> distribute(
    double delta, double lead, double length, double trail, bool flexLead, bool flexLength, bool flexTrail)
{
    double parts = (flexLead ? std::max(lead, 0.0) : 0) + (flexLength ? std::max(length, 0.0) : 0)
        + (flexTrail ? std::max(trail, 0.0) : 0);
    int count = int(flexLead) + int(flexLength) + int(flexTrail);
    if (count == 0)
        return { 0, 0 };
    auto share = [&](bool flex, double part) {
        if (!flex)
            return 0.0;
        return parts > 0 ? delta * std::max(part, 0.0) / parts : delta / count;
    };
    return { share(flexLead, lead), share(flexLength, length) };
}
} // namespace

void UIView::applyAutoresizing(CGSize oldSuper, CGSize newSuper)
{
    if (m_autoresizingMask == UIViewAutoresizingNone)
        return;
    CGRect f = frame();
    auto has = [this](unsigned long bit) { return (m_autoresizingMask & bit) != 0; };
    auto [dx, dw] = distribute(newSuper.width - oldSuper.width, f.origin.x, f.size.width,
        oldSuper.width - CGRectGetMaxX(f), has(UIViewAutoresizingFlexibleLeftMargin),
        has(UIViewAutoresizingFlexibleWidth), has(UIViewAutoresizingFlexibleRightMargin));
    auto [dy, dh] = distribute(newSuper.height - oldSuper.height, f.origin.y, f.size.height,
        oldSuper.height - CGRectGetMaxY(f), has(UIViewAutoresizingFlexibleTopMargin),
        has(UIViewAutoresizingFlexibleHeight), has(UIViewAutoresizingFlexibleBottomMargin));
    if (dx == 0 && dw == 0 && dy == 0 && dh == 0)
        return;
    setFrame({ { f.origin.x + dx, f.origin.y + dy },
        { std::max(0.0, f.size.width + dw), std::max(0.0, f.size.height + dh) } });
}

double UIView::alpha() const
{
    return layer()->opacity();
}

void UIView::setAlpha(double alpha)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setAlpha:]");
    layer()->setOpacity(static_cast<float>(alpha));
    UIViewAnimationRecorder::noteChange(*this, "alpha");
}

void UIView::setBackgroundColor(const rt::Ref<UIColor>& color)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setBackgroundColor:]");
    m_backgroundColor = color;
    UIViewAnimationRecorder::noteChange(*this, "backgroundColor");
}

bool UIView::clipsToBounds() const
{
    return layer()->masksToBounds();
}

void UIView::setClipsToBounds(bool clips)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setClipsToBounds:]");
    layer()->setMasksToBounds(clips);
}

void UIView::setContentMode(UIViewContentMode mode)
{
    UIMainThreadCheck mainThreadCheck("-[UIView setContentMode:]");
    m_contentMode = (mode >= UIViewContentModeScaleToFill && mode <= UIViewContentModeBottomRight)
        ? mode
        : UIViewContentModeScaleToFill;
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    if (!view)
        return false;
    for (rt::Ref<UIView> node(const_cast<UIView*>(this)); node; node = node->superview()) {
        if (node.get() == view)
            return true;
    }
    return false;
}

rt::Ref<UIView> UIView::window() const
{
    rt::Ref<UIView> top = root();
    rt::Class* cls = windowClass();
    if (cls && rt::isKindOf(top.get(), cls))
        return top;
    return nullptr;
}

rt::Id UIView::nextResponder() const
{
    if (rt::Id owner = m_owningResponder.lock())
        return owner;
    return superview();
}

void UIView::notifyWindowChange(UIView& view, UIView* window, bool did)
{
    if (did)
        view.m_passSafeAreaInsets = {}; // measured afresh in the new window, if any
    if (did)
        view.didMoveToWindow();
    else
        view.willMoveToWindow(window);
    for (auto& subview : std::vector(view.m_subviews))
        notifyWindowChange(*subview, window, did);
}

void UIView::moveSubview(rt::Ref<UIView> view, size_t index)
{
    if (!view)
        return;
    // A view inside its own subtree would make the tree a cycle that nothing ever frees.
    if (isDescendantOfView(view.get()))
        throw rt::Exception(rt::kInvalidArgumentException,
            view.get() == this ? "Can't add self as subview" : "Can't add an ancestor as subview");
    if (view->superview().get() == this) {
        // A reorder among siblings: the view stays in the same window, so no hooks run.
        auto found = std::ranges::find(m_subviews, view);
        size_t from = static_cast<size_t>(found - m_subviews.begin());
        m_subviews.erase(found);
        if (index > from)
            --index;
        m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
        return;
    }
    rt::Ref<UIView> oldWindow = view->window();
    rt::Ref<UIView> newWindow = window();
    bool windowChanges = oldWindow != newWindow;
    view->willMoveToSuperview(this);
    if (windowChanges)
        notifyWindowChange(*view, newWindow.get(), false);
    if (rt::Ref<UIView> parent = view->superview()) {
        parent->willRemoveSubview(view.get());
        auto& siblings = parent->m_subviews;
        siblings.erase(std::ranges::find(siblings, view));
    }
    view->m_superview = rt::Ref<UIView>(this);
    m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (windowChanges)
        notifyWindowChange(*view, newWindow.get(), true);
    setNeedsLayout();
    view->setNeedsLayout();
    if (windowChanges && newWindow)
        view->scheduleLayoutPass(); // a view enters a window needing layout from its making
}

void UIView::addSubview(const rt::Ref<UIView>& view)
{
    UIMainThreadCheck mainThreadCheck("-[UIView addSubview:]");
    moveSubview(view, m_subviews.size());
}

void UIView::insertSubviewAtIndex(const rt::Ref<UIView>& view, long index)
{
    UIMainThreadCheck mainThreadCheck("-[UIView insertSubview:atIndex:]");
    moveSubview(view, index < 0 ? 0 : static_cast<size_t>(index));
}

void UIView::insertSubviewAboveSubview(const rt::Ref<UIView>& view, const rt::Ref<UIView>& sibling)
{
    UIMainThreadCheck mainThreadCheck("-[UIView insertSubview:aboveSubview:]");
    auto found = std::ranges::find(m_subviews, sibling);
    moveSubview(view,
        found == m_subviews.end() ? m_subviews.size() : static_cast<size_t>(found - m_subviews.begin()) + 1);
}

void UIView::insertSubviewBelowSubview(const rt::Ref<UIView>& view, const rt::Ref<UIView>& sibling)
{
    UIMainThreadCheck mainThreadCheck("-[UIView insertSubview:belowSubview:]");
    auto found = std::ranges::find(m_subviews, sibling);
    moveSubview(view, found == m_subviews.end() ? 0 : static_cast<size_t>(found - m_subviews.begin()));
}

void UIView::bringSubviewToFront(const rt::Ref<UIView>& view)
{
    UIMainThreadCheck mainThreadCheck("-[UIView bringSubviewToFront:]");
    if (view && view->superview().get() == this)
        moveSubview(view, m_subviews.size());
}

void UIView::sendSubviewToBack(const rt::Ref<UIView>& view)
{
    UIMainThreadCheck mainThreadCheck("-[UIView sendSubviewToBack:]");
    if (view && view->superview().get() == this)
        moveSubview(view, 0);
}

void UIView::removeFromSuperview()
{
    UIMainThreadCheck mainThreadCheck("-[UIView removeFromSuperview]");
    rt::Ref<UIView> parent = superview();
    if (!parent) {
        m_superview.reset();
        return;
    }
    rt::Ref<UIView> keep(this); // the superview may hold the last reference
    rt::Ref<UIView> oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWindowChange(*this, nullptr, false);
    parent->willRemoveSubview(this);
    auto& siblings = parent->m_subviews;
    auto found = std::ranges::find(siblings, keep);
    if (found != siblings.end())
        siblings.erase(found);
    m_superview.reset();
    didMoveToSuperview();
    if (oldWindow)
        notifyWindowChange(*this, nullptr, true);
    parent->setNeedsLayout();
}

rt::Ref<UIView> UIView::viewWithTag(long tag) const
{
    if (m_tag == tag)
        return rt::Ref<UIView>(const_cast<UIView*>(this));
    for (auto& subview : m_subviews) {
        if (auto found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void UIView::setNeedsLayout()
{
    UIMainThreadCheck mainThreadCheck("-[UIView setNeedsLayout]");
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    scheduleLayoutPass();
}

void UIView::scheduleLayoutPass()
{
    if (!window())
        return;
    bool schedule = pendingLayout().empty();
    pendingLayout().push_back(rt::Weak<UIView>(rt::Ref<UIView>(this)));
    if (schedule)
        dsp::Queue::main().async(LayoutPassTask());
}

void UIView::layoutIfNeeded()
{
    UIMainThreadCheck mainThreadCheck("-[UIView layoutIfNeeded]");
    rt::Ref<UIView> win = window();
    layoutPass(win.get(), win ? win->safeAreaInsets() : UIEdgeInsets {});
}

void UIView::layoutPass(const UIView* window, UIEdgeInsets windowInsets)
{
    rt::Ref<UIView> keep(this); // layout code may take the view out of its tree
    if (window) {
        // A window without insets gives none to any view in it: no view needs measuring then.
        UIEdgeInsets insets = window == this  ? windowInsets
            : windowInsets == UIEdgeInsets {} ? UIEdgeInsets {}
                                              : safeAreaInsets();
        if (!(insets == m_passSafeAreaInsets)) {
            m_passSafeAreaInsets = insets;
            safeAreaInsetsDidChange();
        }
    }
    if (m_needsLayout) {
        m_needsLayout = false;
        static const rt::SEL willLayout = rt::sel("viewWillLayoutSubviews");
        static const rt::SEL didLayout = rt::sel("viewDidLayoutSubviews");
        rt::Id observer = m_layoutObserver.lock();
        if (observer && rt::respondsTo(observer, willLayout))
            rt::send<void>(observer, willLayout);
        layoutSubviews();
        UIViewApplyConstraints(*this);
        if (observer && rt::respondsTo(observer, didLayout))
            rt::send<void>(observer, didLayout);
    }
    for (auto& subview : std::vector(m_subviews)) {
        // One that layout code moved elsewhere finds its own window.
        if (subview->m_superview.lock().get() == this)
            subview->layoutPass(window, windowInsets);
        else
            subview->layoutIfNeeded();
    }
}

CGSize UIView::sizeThatFits(CGSize) const
{
    return m_bounds.size;
}

void UIView::sizeToFit()
{
    CGSize size = sizeThatFits(m_bounds.size);
    CGRect f = frame();
    setFrame({ f.origin, size });
}

CGSize UIView::intrinsicContentSize() const
{
    return { UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric };
}

CGAffineTransform UIView::transformToSuperview() const
{
    // Bounds coordinates → relative to the centre → the transform → the superview's coordinates.
    CGAffineTransform t = CGAffineTransformMakeTranslation(
        -m_bounds.origin.x - m_bounds.size.width / 2, -m_bounds.origin.y - m_bounds.size.height / 2);
    t = CGAffineTransformConcat(t, m_transform);
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(m_center.x, m_center.y));
}

CGAffineTransform UIView::transformToScreen() const
{
    CGAffineTransform t = transformToSuperview();
    for (rt::Ref<UIView> node = superview(); node; node = node->superview())
        t = CGAffineTransformConcat(t, node->transformToSuperview());
    return t;
}

rt::Ref<UIView> UIView::root() const
{
    rt::Ref<UIView> node(const_cast<UIView*>(this));
    while (rt::Ref<UIView> parent = node->superview())
        node = parent;
    return node;
}

CGAffineTransform UIView::transformToView(const UIView* view) const
{
    rt::Ref<UIView> target = view ? rt::Ref<UIView>(const_cast<UIView*>(view)) : root();
    return CGAffineTransformConcat(transformToScreen(), CGAffineTransformInvert(target->transformToScreen()));
}

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    return CGPointApplyAffineTransform(point, transformToView(view));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    rt::Ref<UIView> source = view ? rt::Ref<UIView>(const_cast<UIView*>(view)) : root();
    return CGPointApplyAffineTransform(point, source->transformToView(this));
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const
{
    return CGRectApplyAffineTransform(rect, transformToView(view));
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const
{
    rt::Ref<UIView> source = view ? rt::Ref<UIView>(const_cast<UIView*>(view)) : root();
    return CGRectApplyAffineTransform(rect, source->transformToView(this));
}

bool UIView::pointInside(CGPoint point, const rt::Id&) const
{
    return CGRectContainsPoint(m_bounds, point);
}

rt::Ref<UIView> UIView::hitTest(CGPoint point, const rt::Id& event)
{
    if (m_hidden || !m_userInteractionEnabled || alpha() < 0.01)
        return nullptr;
    if (!pointInside(point, event))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        rt::Ref<UIView> subview = *it;
        CGAffineTransform toSubview = CGAffineTransformInvert(subview->transformToSuperview());
        if (auto hit = subview->hitTest(CGPointApplyAffineTransform(point, toSubview), event))
            return hit;
    }
    return rt::Ref<UIView>(this);
}

void UIView::setOverrideUserInterfaceStyle(long style)
{
    m_overrideUserInterfaceStyle = (style == UIUserInterfaceStyleLight || style == UIUserInterfaceStyleDark)
        ? static_cast<UIUserInterfaceStyle>(style)
        : UIUserInterfaceStyleUnspecified;
}

UIUserInterfaceStyle UIView::userInterfaceStyle() const
{
    for (rt::Ref<UIView> node(const_cast<UIView*>(this)); node; node = node->superview()) {
        if (node->m_overrideUserInterfaceStyle != UIUserInterfaceStyleUnspecified)
            return node->m_overrideUserInterfaceStyle;
    }
    return g_systemStyle;
}

UIUserInterfaceStyle UIView::systemUserInterfaceStyle()
{
    return g_systemStyle;
}

void UIView::setSystemUserInterfaceStyle(UIUserInterfaceStyle style)
{
    g_systemStyle = style == UIUserInterfaceStyleDark ? UIUserInterfaceStyleDark : UIUserInterfaceStyleLight;
}

UIEdgeInsets UIView::safeAreaInsets() const
{
    rt::Ref<UIView> win = window();
    if (!win || win.get() == this)
        return {};
    UIEdgeInsets outer = win->safeAreaInsets();
    if (outer == UIEdgeInsets {})
        return {};
    CGRect safe = UIEdgeInsetsInsetRect(win->bounds(), outer);
    CGRect mine = convertRectToView(m_bounds, win.get());
    auto clamp = [](double v, double limit) { return std::clamp(v, 0.0, std::max(limit, 0.0)); };
    return {
        clamp(CGRectGetMinY(safe) - CGRectGetMinY(mine), mine.size.height),
        clamp(CGRectGetMinX(safe) - CGRectGetMinX(mine), mine.size.width),
        clamp(CGRectGetMaxY(mine) - CGRectGetMaxY(safe), mine.size.height),
        clamp(CGRectGetMaxX(mine) - CGRectGetMaxX(safe), mine.size.width),
    };
}

void UIView::drawRect(CGRect) { }

void UIView::drawContent(CGRect bounds)
{
    drawRect(bounds);
}

bool UIView::drawViewHierarchyInRect(CGRect rect, bool)
{
    layoutIfNeeded();
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return false;
    UIViewRenderer::drawHierarchyInRect(*this, *context, rect);
    return true;
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations)
{
    animateWithDuration(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDuration(
    double duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
    const std::function<void()>& animations, std::function<void(bool)> completion)
{
    UIViewAnimationRecorder::animate(
        { duration, delay, options, false, 0, 0 }, animations, std::move(completion));
}

void UIView::animateWithDurationSpring(double duration, double delay, double damping, double velocity,
    UIViewAnimationOptions options, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    UIViewAnimationRecorder::animate(
        { duration, delay, options, true, damping, velocity }, animations, std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& actions)
{
    UIViewAnimationRecorder::withoutAnimation(actions);
}

bool UIView::areAnimationsEnabled()
{
    return UIViewAnimationRecorder::animationsEnabled();
}

namespace {

std::function<void()> blockBody(const rt::Ref<rt::Block>& block)
{
    if (!block)
        return [] {};
    return [block] { block->call<void>(); };
}

std::function<void(bool)> completionBody(const rt::Ref<rt::Block>& block)
{
    if (!block)
        return nullptr;
    return [block](bool finished) { block->call<void>(finished); };
}

void animateBlocks(double duration, rt::Ref<rt::Block> animations)
{
    UIView::animateWithDuration(duration, blockBody(animations));
}

void animateBlocksCompletion(double duration, rt::Ref<rt::Block> animations, rt::Ref<rt::Block> completion)
{
    UIView::animateWithDuration(duration, blockBody(animations), completionBody(completion));
}

void animateBlocksDelay(double duration, double delay, unsigned long options, rt::Ref<rt::Block> animations,
    rt::Ref<rt::Block> completion)
{
    UIView::animateWithDuration(duration, delay, options, blockBody(animations), completionBody(completion));
}

void animateBlocksSpring(double duration, double delay, double damping, double velocity,
    unsigned long options, rt::Ref<rt::Block> animations, rt::Ref<rt::Block> completion)
{
    UIView::animateWithDurationSpring(
        duration, delay, damping, velocity, options, blockBody(animations), completionBody(completion));
}

void performBlockWithoutAnimation(rt::Ref<rt::Block> actions)
{
    UIView::performWithoutAnimation(blockBody(actions));
}

} // namespace

// Touch selectors with the platform's sets (UITouch.cpp).
void UIViewTouchesBegan(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event);
void UIViewTouchesMoved(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event);
void UIViewTouchesEnded(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event);
void UIViewTouchesCancelled(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event);

RT_IMPLEMENT(UIView)
{
    cls.method<&UIViewTouchesBegan>("touchesBegan:withEvent:");
    cls.method<&UIViewTouchesMoved>("touchesMoved:withEvent:");
    cls.method<&UIViewTouchesEnded>("touchesEnded:withEvent:");
    cls.method<&UIViewTouchesCancelled>("touchesCancelled:withEvent:");
    cls.property<&UIView::isExclusiveTouch, &UIView::setExclusiveTouch>(
        "exclusiveTouch", rt::Ownership::Assign, "isExclusiveTouch");
    cls.property<&UIView::isMultipleTouchEnabled, &UIView::setMultipleTouchEnabled>(
        "multipleTouchEnabled", rt::Ownership::Assign, "isMultipleTouchEnabled");
    cls.method<&UIView::addGestureRecognizer>("addGestureRecognizer:");
    cls.method<&UIView::removeGestureRecognizer>("removeGestureRecognizer:");
    cls.method<&UIView::gestureRecognizers>("gestureRecognizers");
    cls.method<&UIView::gestureRecognizerShouldBegin>("gestureRecognizerShouldBegin:");
    cls.method<&UIView::initWithFrame>("initWithFrame:");
    cls.property<&UIView::frame, &UIView::setFrame>("frame");
    cls.property<&UIView::bounds, &UIView::setBounds>("bounds");
    cls.property<&UIView::center, &UIView::setCenter>("center");
    cls.property<&UIView::transform, &UIView::setTransform>("transform");
    cls.property<&UIView::layer>("layer", rt::Ownership::Strong);
    cls.property<&UIView::superview>("superview", rt::Ownership::Weak);
    cls.property<&UIView::subviews>("subviews", rt::Ownership::Copy);
    cls.property<&UIView::window>("window", rt::Ownership::Weak);
    cls.property<&UIView::isHidden, &UIView::setHidden>("hidden", rt::Ownership::Assign, "isHidden");
    cls.property<&UIView::alpha, &UIView::setAlpha>("alpha");
    cls.property<&UIView::isOpaque, &UIView::setOpaque>("opaque", rt::Ownership::Assign, "isOpaque");
    cls.property<&UIView::backgroundColor, &UIView::setBackgroundColor>(
        "backgroundColor", rt::Ownership::Copy);
    cls.property<&UIView::clipsToBounds, &UIView::setClipsToBounds>("clipsToBounds");
    cls.property<&UIView::isUserInteractionEnabled, &UIView::setUserInteractionEnabled>(
        "userInteractionEnabled", rt::Ownership::Assign, "isUserInteractionEnabled");
    cls.property<&UIView::tag, &UIView::setTag>("tag");
    cls.property<&UIView::autoresizesSubviews, &UIView::setAutoresizesSubviews>("autoresizesSubviews");
    cls.method<&UIView::setAutoresizingMask>("setAutoresizingMask:");
    cls.method<&UIView::autoresizingMask>("autoresizingMask");
    cls.method<&UIView::contentMode>("contentMode");
    cls.method<&UIView::setContentMode>("setContentMode:");
    cls.method<&UIView::setOverrideUserInterfaceStyle>("setOverrideUserInterfaceStyle:");
    cls.method<&UIView::overrideUserInterfaceStyle>("overrideUserInterfaceStyle");
    cls.method<&UIView::userInterfaceStyle>("userInterfaceStyle");
    cls.method<&UIView::safeAreaInsets>("safeAreaInsets");
    cls.method<&UIView::safeAreaInsetsDidChange>("safeAreaInsetsDidChange");
    cls.method<&UIView::nextResponder>("nextResponder");
    cls.method<&UIView::addSubview>("addSubview:");
    cls.method<&UIView::insertSubviewAtIndex>("insertSubview:atIndex:");
    cls.method<&UIView::insertSubviewAboveSubview>("insertSubview:aboveSubview:");
    cls.method<&UIView::insertSubviewBelowSubview>("insertSubview:belowSubview:");
    cls.method<&UIView::bringSubviewToFront>("bringSubviewToFront:");
    cls.method<&UIView::sendSubviewToBack>("sendSubviewToBack:");
    cls.method<&UIView::removeFromSuperview>("removeFromSuperview");
    cls.method<&UIView::isDescendantOfView>("isDescendantOfView:");
    cls.method<&UIView::viewWithTag>("viewWithTag:");
    cls.method<&UIView::setNeedsLayout>("setNeedsLayout");
    cls.method<&UIView::layoutIfNeeded>("layoutIfNeeded");
    cls.method<&UIView::sizeThatFits>("sizeThatFits:");
    cls.method<&UIView::sizeToFit>("sizeToFit");
    cls.method<&UIView::intrinsicContentSize>("intrinsicContentSize");
    cls.method<&UIView::convertPointToView>("convertPoint:toView:");
    cls.method<&UIView::convertPointFromView>("convertPoint:fromView:");
    cls.method<&UIView::convertRectToView>("convertRect:toView:");
    cls.method<&UIView::convertRectFromView>("convertRect:fromView:");
    cls.method<&UIView::pointInside>("pointInside:withEvent:");
    cls.method<&UIView::hitTest>("hitTest:withEvent:");
    cls.method<&UIView::drawRect>("drawRect:");
    cls.method<&UIView::drawViewHierarchyInRect>("drawViewHierarchyInRect:afterScreenUpdates:");
    cls.classMethod<&animateBlocks>("animateWithDuration:animations:");
    cls.classMethod<&animateBlocksCompletion>("animateWithDuration:animations:completion:");
    cls.classMethod<&animateBlocksDelay>("animateWithDuration:delay:options:animations:completion:");
    cls.classMethod<&animateBlocksSpring>("animateWithDuration:delay:usingSpringWithDamping:"
                                          "initialSpringVelocity:options:animations:completion:");
    cls.classMethod<&performBlockWithoutAnimation>("performWithoutAnimation:");
    cls.classMethod<&UIView::areAnimationsEnabled>("areAnimationsEnabled");
    cls.property<&UIView::accessibilityIdentifier, &UIView::setAccessibilityIdentifier>(
        "accessibilityIdentifier", rt::Ownership::Copy);
    cls.property<&UIView::accessibilityLabel, &UIView::setAccessibilityLabel>(
        "accessibilityLabel", rt::Ownership::Copy);
    cls.property<&UIView::accessibilityValue, &UIView::setAccessibilityValue>(
        "accessibilityValue", rt::Ownership::Copy);
    cls.property<&UIView::accessibilityTraits, &UIView::setAccessibilityTraits>("accessibilityTraits");
}
