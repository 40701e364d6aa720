#include "editor/KWMovingView.h"

#include "editor/KWStickerItem.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWME.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/NSObjectPerform.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>

namespace {

// The delete button and the handle, square, on the content's corners.
constexpr double kKWMovingViewControlSide = 22;
// Around the display view: the content's margin on each side, and the view's around the content.
constexpr double kKWMovingViewContentMargin = 20;
constexpr double kKWMovingViewOuterMargin = 11;
constexpr double kKWMovingViewBackToCentreSeconds = 0.25;

// The one active item of the process; never destroyed, so that no item outlives the runtime.
rt::Ref<KWMovingView>& kwMovingViewActiveSlot()
{
    static auto* slot = new rt::Ref<KWMovingView>();
    return *slot;
}

rt::SEL kwMovingViewDeactivateSelector()
{
    static const rt::SEL selector = rt::sel("setActiveEmoticonView:");
    return selector;
}

CGPoint kwMovingViewMiddle(const UIView& view)
{
    CGRect bounds = view.bounds();
    return { bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 };
}

void kwMovingViewSetControlShadow(UIView& control)
{
    auto layer = control.layer();
    layer->setShadowColor(UIColor::blackColor()->CGColor());
    layer->setShadowOpacity(0.2f);
    layer->setShadowOffset({ 0, 0 });
    layer->setShadowRadius(2);
    UIViewKWME::KWME_updateCircleShadow(control);
}

} // namespace

KWMovingView::KWMovingView() = default;

KWMovingView::~KWMovingView()
{
    NSObjectCancelPreviousPerformRequests(this, kwMovingViewDeactivateSelector(), nullptr);
}

rt::Ref<KWMovingView> KWMovingView::make(const rt::Ref<KWStickerItem>& item)
{
    return rt::make<KWMovingView>()->initWithItem(item);
}

rt::Ref<KWMovingView> KWMovingView::initWithItem(const rt::Ref<KWStickerItem>& item)
{
    rt::Ref<UIView> display = item ? item->displayView() : nullptr;
    if (!display)
        return nullptr;
    m_item = item;
    m_view = display;
    build();
    return rt::Ref<KWMovingView>(this);
}

void KWMovingView::build()
{
    CGSize size = m_view->bounds().size;
    setFrame({ { 0, 0 },
        { size.width + 2 * (kKWMovingViewContentMargin + kKWMovingViewOuterMargin),
            size.height + 2 * (kKWMovingViewContentMargin + kKWMovingViewOuterMargin) } });
    m_deactivatedDelay = 4;

    m_contentView = rt::make<KWMovingContentView>(CGRect { { 0, 0 },
        { size.width + 2 * kKWMovingViewContentMargin, size.height + 2 * kKWMovingViewContentMargin } });
    m_contentView->setCenter(kwMovingViewMiddle(*this));
    auto contentLayer = m_contentView->layer();
    contentLayer->setBorderColor(UIColor::colorWithWhite(1, 0.8)->CGColor());
    contentLayer->setShadowRadius(2);
    contentLayer->setShadowOpacity(0.5f);
    contentLayer->setShadowOffset({ 0, 0 });
    contentLayer->setShadowColor(UIColor::clearColor()->CGColor());
    UIViewKWME::KWME_updateSquareShadow(*m_contentView);
    m_view->setCenter(kwMovingViewMiddle(*m_contentView));
    m_view->setUserInteractionEnabled(m_active);
    m_contentView->addSubview(m_view);
    addSubview(m_contentView);

    m_deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_deleteButton->setFrame({ { 0, 0 }, { kKWMovingViewControlSide, kKWMovingViewControlSide } });
    m_deleteButton->setImage(
        NSBundleKWME::KWME_imageNamed("StickerZoomingViewDelete.png"), UIControlStateNormal);
    m_deleteButton->addTarget(rt::Id(this), rt::sel("pushedDeleteBtn:"), UIControlEventTouchUpInside);
    kwMovingViewSetControlShadow(*m_deleteButton);
    addSubview(m_deleteButton);

    m_circleView
        = rt::make<UIImageView>(CGRect { { 0, 0 }, { kKWMovingViewControlSide, kKWMovingViewControlSide } });
    m_circleView->setImage(NSBundleKWME::KWME_imageNamed("StickerZoomingViewCircle.png"));
    kwMovingViewSetControlShadow(*m_circleView);
    addSubview(m_circleView);
    placeControls();

    m_scale = 1;
    m_screenScale = 1;
    m_arg = 0;
    m_minScale = 0.2;
    m_maxScale = 3.0;
    initGestures();
    setActive(false);
}

void KWMovingView::initGestures()
{
    setUserInteractionEnabled(true);
    m_contentView->setUserInteractionEnabled(true);
    m_circleView->setUserInteractionEnabled(true);
    rt::Id self(this);
    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(self, rt::sel("viewDidTap:"));
    m_contentView->addGestureRecognizer(tap);
    auto pan = rt::make<UIPanGestureRecognizer>();
    pan->initWithTarget(self, rt::sel("viewDidPan:"));
    m_contentView->addGestureRecognizer(pan);
    auto pinch = rt::make<UIPinchGestureRecognizer>();
    pinch->initWithTarget(self, rt::sel("viewDidPinch:"));
    m_contentView->addGestureRecognizer(pinch);
    auto rotation = rt::make<UIRotationGestureRecognizer>();
    rotation->initWithTarget(self, rt::sel("viewDidRotation:"));
    m_contentView->addGestureRecognizer(rotation);
    auto handle = rt::make<UIPanGestureRecognizer>();
    handle->initWithTarget(self, rt::sel("circleViewDidPan:"));
    m_circleView->addGestureRecognizer(handle);
}

void KWMovingView::placeControls()
{
    if (!m_contentView)
        return;
    CGRect content = m_contentView->frame();
    m_deleteButton->setCenter(content.origin);
    m_circleView->setCenter({ CGRectGetMaxX(content), CGRectGetMaxY(content) });
}

void KWMovingView::applyBorder()
{
    // The border stays one point wide on screen whatever the item's and the canvas's scale.
    double onScreen = m_scale * m_screenScale;
    auto layer = m_contentView->layer();
    layer->setBorderWidth(1 / onScreen);
    layer->setCornerRadius(3 / onScreen);
    UIViewKWME::KWME_updateSquareShadow(*m_contentView);
}

void KWMovingView::setScale(double scale)
{
    setScale(scale, kKeepRotation);
}

void KWMovingView::setScale(double scale, double rotation)
{
    if (!m_contentView || !std::isfinite(scale))
        return;
    m_scale = std::min(std::max(scale, m_minScale), m_maxScale);
    if (rotation != kKeepRotation && std::isfinite(rotation))
        m_arg = rotation;
    setTransform(CGAffineTransformIdentity);
    m_contentView->setTransform(CGAffineTransformMakeScale(m_scale, m_scale));
    CGRect content = m_contentView->frame();
    setBounds({ { 0, 0 },
        { content.size.width + 2 * kKWMovingViewOuterMargin,
            content.size.height + 2 * kKWMovingViewOuterMargin } });
    m_contentView->setCenter(kwMovingViewMiddle(*this));
    placeControls();
    setTransform(CGAffineTransformMakeRotation(m_arg));
    if (m_active)
        applyBorder();
}

void KWMovingView::setMinScale(double scale)
{
    if (isUsableScaleLimit(scale))
        m_minScale = scale;
}

void KWMovingView::setMaxScale(double scale)
{
    if (isUsableScaleLimit(scale))
        m_maxScale = scale;
}

void KWMovingView::setDeactivatedDelay(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return;
    m_deactivatedDelay = std::min(seconds, kLongestDeactivatedDelay);
}

void KWMovingView::setScreenScale(double scale)
{
    // A scale that is no positive number would make the controls infinite.
    if (!std::isfinite(scale) || scale <= 0 || !m_contentView)
        return;
    m_screenScale = scale;
    CGAffineTransform controls = CGAffineTransformMakeScale(1 / scale, 1 / scale);
    m_deleteButton->setTransform(controls);
    m_circleView->setTransform(controls);
    placeControls();
    if (m_active)
        applyBorder();
}

void KWMovingView::updateFrameWithViewSize(CGSize size)
{
    if (!m_contentView || !std::isfinite(size.width) || !std::isfinite(size.height))
        return;
    CGPoint centre = center();
    setTransform(CGAffineTransformIdentity);
    m_contentView->setTransform(CGAffineTransformIdentity);
    setBounds({ { 0, 0 },
        { size.width + 2 * (kKWMovingViewContentMargin + kKWMovingViewOuterMargin),
            size.height + 2 * (kKWMovingViewContentMargin + kKWMovingViewOuterMargin) } });
    setCenter(centre);
    m_contentView->setBounds({ { 0, 0 },
        { size.width + 2 * kKWMovingViewContentMargin, size.height + 2 * kKWMovingViewContentMargin } });
    m_contentView->setCenter(kwMovingViewMiddle(*this));
    if (m_view)
        m_view->setCenter(kwMovingViewMiddle(*m_contentView));
    setScale(m_scale, m_arg);
}

void KWMovingView::setItem(const rt::Ref<KWStickerItem>& item)
{
    rt::Ref<KWMovingView> keep(this);
    rt::Ref<UIView> display = item ? item->displayView() : nullptr;
    m_item = item;
    if (m_view)
        m_view->removeFromSuperview();
    m_view = display;
    if (!display) {
        removeFromLayer();
        return;
    }
    if (!m_contentView) {
        build();
        return;
    }
    display->setUserInteractionEnabled(m_active);
    m_contentView->addSubview(display);
    updateFrameWithViewSize(display->bounds().size);
}

void KWMovingView::setActive(bool active)
{
    if (!m_contentView)
        return;
    m_deleteButton->setHidden(!active || (m_item && m_item->isMain()));
    m_circleView->setHidden(!active);
    auto layer = m_contentView->layer();
    if (active) {
        applyBorder();
        layer->setShadowColor(UIColor::blackColor()->CGColor());
    } else {
        layer->setBorderWidth(0);
        layer->setCornerRadius(0);
        layer->setShadowColor(UIColor::clearColor()->CGColor());
    }
    if (m_view)
        m_view->setUserInteractionEnabled(active);
    if (active == m_active)
        return;
    m_active = active;
    if (m_movingActived)
        m_movingActived->call<void>(rt::Id(this));
}

// MARK: The one active item

void KWMovingView::setActiveEmoticonView(const rt::Ref<KWMovingView>& view)
{
    rt::Ref<KWMovingView>& slot = kwMovingViewActiveSlot();
    if (slot)
        slot->cancelDeactivated();
    if (view != slot) {
        rt::Ref<KWMovingView> previous = slot;
        slot = view;
        if (previous)
            previous->setActive(false);
        if (view) {
            view->setActive(true);
            if (auto layer = view->superview())
                layer->bringSubviewToFront(view);
        }
    }
    if (slot)
        slot->autoDeactivated();
}

rt::Ref<KWMovingView> KWMovingView::activeEmoticonView()
{
    return kwMovingViewActiveSlot();
}

void KWMovingView::instanceSetActiveEmoticonView(const rt::Id& view)
{
    setActiveEmoticonView(rt::dynamicCast<KWMovingView>(view));
}

void KWMovingView::cancelDeactivated()
{
    NSObjectCancelPreviousPerformRequests(this, kwMovingViewDeactivateSelector(), nullptr);
}

void KWMovingView::autoDeactivated()
{
    NSObjectPerformSelectorAfterDelay(
        rt::Id(this), kwMovingViewDeactivateSelector(), nullptr, m_deactivatedDelay);
}

void KWMovingView::removeFromLayer()
{
    rt::Ref<KWMovingView> keep(this);
    cancelDeactivated();
    // A removed item is no longer the active one: the process must not keep it alive as such,
    // nor keep reporting it active to the layer that lost it.
    rt::Ref<KWMovingView>& slot = kwMovingViewActiveSlot();
    if (slot.get() == this) {
        slot = nullptr;
        setActive(false);
    }
    removeFromSuperview();
}

// MARK: Touches

rt::Ref<UIView> KWMovingView::hitTest(CGPoint point, const rt::Id& event)
{
    rt::Ref<UIView> hit = UIView::hitTest(point, event);
    if (hit && hit.get() != this)
        return hit;
    setActiveEmoticonView(nullptr);
    return nullptr;
}

void KWMovingView::viewDidTap(UITapGestureRecognizer* recognizer)
{
    if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded)
        return;
    rt::Ref<KWMovingView> keep(this);
    bool wasActive = m_active;
    setActiveEmoticonView(keep);
    if (m_tapEnded)
        m_tapEnded->call<void>(rt::Id(this), wasActive);
}

void KWMovingView::viewDidPan(UIPanGestureRecognizer* recognizer)
{
    auto layer = superview();
    if (!recognizer || !layer)
        return;
    rt::Ref<KWMovingView> keep(this);
    UIGestureRecognizerState state = recognizer->state();
    if (state == UIGestureRecognizerStateBegan) {
        setActiveEmoticonView(keep);
        m_initialPoint = center();
        cancelDeactivated();
        if (m_movingBegan)
            m_movingBegan->call<void>(rt::Id(this));
    }
    CGPoint moved = recognizer->translationInView(layer.get());
    setCenter({ m_initialPoint.x + moved.x, m_initialPoint.y + moved.y });
    if (state == UIGestureRecognizerStateChanged && m_movingChanged)
        m_movingChanged->call<void>(rt::Id(this), recognizer->locationInView(layer.get()));
    if (state != UIGestureRecognizerStateEnded && state != UIGestureRecognizerStateCancelled)
        return;
    CGRect content = m_contentView->convertRectToView(m_contentView->bounds(), layer.get());
    // Without the layer's rule, an item wholly outside the layer comes back.
    bool backToCentre
        = m_moveCenter ? m_moveCenter->call<bool>(content) : !CGRectIntersectsRect(layer->bounds(), content);
    if (backToCentre) {
        if (auto window = UIApplication::sharedApplication()->keyWindow()) {
            CGPoint target = layer->convertPointFromView(kwMovingViewMiddle(*window), window.get());
            rt::Weak<KWMovingView> weakSelf(keep);
            UIView::animateWithDuration(kKWMovingViewBackToCentreSeconds, [weakSelf, target] {
                if (auto self = weakSelf.lock())
                    self->setCenter(target);
            });
        }
    }
    autoDeactivated();
    if (m_movingEnded)
        m_movingEnded->call<void>(rt::Id(this));
}

bool KWMovingView::followTwoFingerGesture(UIGestureRecognizerState state)
{
    if (state == UIGestureRecognizerStateBegan) {
        setActiveEmoticonView(rt::Ref<KWMovingView>(this));
        cancelDeactivated();
        return true;
    }
    if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled)
        autoDeactivated();
    return false;
}

void KWMovingView::viewDidPinch(UIPinchGestureRecognizer* recognizer)
{
    if (!recognizer)
        return;
    rt::Ref<KWMovingView> keep(this);
    if (followTwoFingerGesture(recognizer->state()))
        m_initialScale = m_scale;
    setScale(m_initialScale * recognizer->scale());
}

void KWMovingView::viewDidRotation(UIRotationGestureRecognizer* recognizer)
{
    if (!recognizer)
        return;
    rt::Ref<KWMovingView> keep(this);
    if (followTwoFingerGesture(recognizer->state()))
        m_initialArg = m_arg;
    setScale(m_scale, m_initialArg + recognizer->rotation());
}

void KWMovingView::circleViewDidPan(UIPanGestureRecognizer* recognizer)
{
    auto layer = superview();
    if (!recognizer || !layer)
        return;
    UIGestureRecognizerState state = recognizer->state();
    CGPoint centre = center();
    if (state == UIGestureRecognizerStateBegan) {
        cancelDeactivated();
        m_initialPoint = convertPointToView(m_circleView->center(), layer.get());
        double dx = m_initialPoint.x - centre.x;
        double dy = m_initialPoint.y - centre.y;
        m_initialDistance = std::hypot(dx, dy);
        m_initialAngle = std::atan2(dy, dx);
        m_initialArg = m_arg;
        m_initialScale = m_scale;
    } else if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled) {
        autoDeactivated();
    }
    // A handle on the centre has no direction to turn from.
    if (m_initialDistance <= 0)
        return;
    CGPoint moved = recognizer->translationInView(layer.get());
    double vx = m_initialPoint.x + moved.x - centre.x;
    double vy = m_initialPoint.y + moved.y - centre.y;
    double rotation = std::atan2(vy, vx) + m_initialArg - m_initialAngle;
    setScale(std::hypot(vx, vy) * m_initialScale / m_initialDistance, rotation);
}

void KWMovingView::pushedDeleteBtn(const rt::Id&)
{
    removeFromLayer();
}

namespace {

void setKWMovingViewScalePlain(KWMovingView* self, double scale)
{
    self->setScale(scale);
}

void setKWMovingViewScaleRotation(KWMovingView* self, double scale, double rotation)
{
    self->setScale(scale, rotation);
}

void setKWMovingViewActiveForProcess(const rt::Id& view)
{
    KWMovingView::setActiveEmoticonView(rt::dynamicCast<KWMovingView>(view));
}

} // namespace

RT_IMPLEMENT(KWMovingView)
{
    cls.method<&KWMovingView::initWithItem>("initWithItem:");
    cls.property<&KWMovingView::item, &KWMovingView::setItem>("item", rt::Ownership::Strong);
    cls.method<&KWMovingView::contentView>("contentView");
    cls.method<&KWMovingView::deleteButton>("deleteButton");
    cls.method<&KWMovingView::circleView>("circleView");
    cls.method<&KWMovingView::view>("view");
    cls.method<&KWMovingView::scale>("scale");
    cls.method<&KWMovingView::rotation>("rotation");
    cls.method<&KWMovingView::rotation>("arg");
    cls.method<&setKWMovingViewScalePlain>("setScale:");
    cls.method<&setKWMovingViewScaleRotation>("setScale:rotation:");
    cls.property<&KWMovingView::minScale, &KWMovingView::setMinScale>("minScale");
    cls.property<&KWMovingView::maxScale, &KWMovingView::setMaxScale>("maxScale");
    cls.property<&KWMovingView::screenScale, &KWMovingView::setScreenScale>("screenScale");
    cls.property<&KWMovingView::deactivatedDelay, &KWMovingView::setDeactivatedDelay>("deactivatedDelay");
    cls.method<&KWMovingView::updateFrameWithViewSize>("updateFrameWithViewSize:");
    cls.property<&KWMovingView::isActive, &KWMovingView::setActive>(
        "active", rt::Ownership::Assign, "isActive");
    cls.classMethod<&setKWMovingViewActiveForProcess>("setActiveEmoticonView:");
    cls.method<&KWMovingView::instanceSetActiveEmoticonView>("setActiveEmoticonView:");
    cls.method<&KWMovingView::cancelDeactivated>("cancelDeactivated");
    cls.method<&KWMovingView::autoDeactivated>("autoDeactivated");
    cls.property<&KWMovingView::tapEnded, &KWMovingView::setTapEnded>("tapEnded", rt::Ownership::Copy);
    cls.property<&KWMovingView::movingBegan, &KWMovingView::setMovingBegan>(
        "movingBegan", rt::Ownership::Copy);
    cls.property<&KWMovingView::movingEnded, &KWMovingView::setMovingEnded>(
        "movingEnded", rt::Ownership::Copy);
    cls.property<&KWMovingView::movingChanged, &KWMovingView::setMovingChanged>(
        "movingChanged", rt::Ownership::Copy);
    cls.property<&KWMovingView::movingActived, &KWMovingView::setMovingActived>(
        "movingActived", rt::Ownership::Copy);
    cls.property<&KWMovingView::moveCenter, &KWMovingView::setMoveCenter>("moveCenter", rt::Ownership::Copy);
    cls.method<&KWMovingView::viewDidTap>("viewDidTap:");
    cls.method<&KWMovingView::viewDidPan>("viewDidPan:");
    cls.method<&KWMovingView::viewDidPinch>("viewDidPinch:");
    cls.method<&KWMovingView::viewDidRotation>("viewDidRotation:");
    cls.method<&KWMovingView::circleViewDidPan>("circleViewDidPan:");
    cls.method<&KWMovingView::pushedDeleteBtn>("pushedDeleteBtn:");
}
