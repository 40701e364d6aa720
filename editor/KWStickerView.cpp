#include "editor/KWStickerView.h"

#include "editor/KWStickerItem.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>

namespace {

constexpr CGSize kKWStickerViewRemoveSize { 150, 100 };
// The remove area's top: this far above the layer's bottom, or this far below its top.
constexpr double kKWStickerViewRemoveFromBottom = 130;
constexpr double kKWStickerViewRemoveFromTop = 30;
constexpr double kKWStickerViewFadeSeconds = 0.25;

rt::Ref<NSNumber> kwStickerViewNumber(const NSDictionary& entry, std::string_view key)
{
    return rt::dynamicCast<NSNumber>(entry.objectForKey(key));
}

// A stored number that is finite and, when asked, a usable scale (positive and bounded).
std::optional<double> kwStickerViewStoredDouble(
    const NSDictionary& entry, std::string_view key, bool positive)
{
    auto number = kwStickerViewNumber(entry, key);
    if (!number)
        return std::nullopt;
    double value = number->doubleValue();
    if (!std::isfinite(value) || (positive && !KWMovingView::isUsableScaleLimit(value)))
        return std::nullopt;
    return value;
}

bool kwStickerViewIsTextItem(const KWStickerItem& item)
{
    return !item.image() && !item.asset();
}

} // namespace

KWStickerView::KWStickerView()
{
    setUserInteractionEnabled(true);
    setClipsToBounds(true);
}

KWStickerView::KWStickerView(CGRect frame)
    : UIView(frame)
{
    setUserInteractionEnabled(true);
    setClipsToBounds(true);
}

void KWStickerView::KWStickerViewDeactivated()
{
    KWMovingView::setActiveEmoticonView(nullptr);
}

std::vector<rt::Ref<KWMovingView>> KWStickerView::movingViews() const
{
    std::vector<rt::Ref<KWMovingView>> views;
    for (const auto& subview : subviews())
        if (auto moving = rt::dynamicCast<KWMovingView>(subview))
            views.push_back(moving);
    return views;
}

// MARK: Items

void KWStickerView::createStickerItem(const rt::Ref<KWStickerItem>& item)
{
    auto view = createBaseMovingView(item, true);
    if (!view)
        return;
    view->setScreenScale(m_screenScale);
    double start = 1 / m_screenScale;
    CGSize shown = view->view()->bounds().size;
    if (kwStickerViewIsTextItem(*item) || shown.width <= 0 || shown.height <= 0) {
        // A text starts at the size it was rendered at, on screen.
        view->setMinScale(m_minScale);
        view->setMaxScale(m_maxScale);
    } else {
        // A picture starts at about a third of the screen and may grow to one and a half screens.
        CGSize screen = UIScreen::mainScreen()->bounds().size;
        double w = shown.width;
        double h = shown.height;
        view->setMinScale(std::min(m_minScale * screen.width * 0.5 / w, m_minScale * screen.height * 0.5 / h)
            / m_screenScale);
        view->setMaxScale(std::min(m_maxScale * screen.width * 0.5 / w, m_maxScale * screen.height * 0.5 / h)
            / m_screenScale);
        start = std::min(screen.width * 0.35 / w, screen.height * 0.35 / h) / m_screenScale;
    }
    view->setScale(start);
    // The guide decides whether the tip about pinching shows (once, for a new user). With no window
    // to show it in, it is not asked: asking counts the one showing down unseen.
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window)
        return;
    auto text = NSBundleKWME::KWME_localizedStringForKey("_KWME_UserGuide_StickerView_MovingView_Pinch");
    CGRect frame = convertRectToView(view->frame(), window.get());
    kw_showInView(this, window, std::vector<CGRect> { frame }, { text ? text->utf8() : std::string() });
}

rt::Ref<KWMovingView> KWStickerView::createBaseMovingView(const rt::Ref<KWStickerItem>& item, bool active)
{
    auto view = KWMovingView::make(item);
    if (!view)
        return nullptr;
    CGRect own = bounds();
    CGPoint centre { CGRectGetMidX(own), CGRectGetMidY(own) };
    if (auto window = UIApplication::sharedApplication()->keyWindow()) {
        CGRect screen = window->bounds();
        centre = convertPointFromView({ CGRectGetMidX(screen), CGRectGetMidY(screen) }, window.get());
    }
    view->setCenter(centre);
    addSubview(view);

    rt::Weak<KWStickerView> weakLayer { rt::Ref<KWStickerView>(this) };
    view->setMovingActived(rt::Block::make([weakLayer](rt::Id sender) {
        auto layer = weakLayer.lock();
        auto moving = rt::dynamicCast<KWMovingView>(sender);
        if (layer && moving && moving->isActive())
            layer->m_selectMovingView = moving;
    }));
    if (m_tapEnded)
        wireTapEnded(*view);
    if (m_movingBegan) {
        view->setMovingBegan(rt::Block::make([weakLayer](rt::Id sender) {
            auto layer = weakLayer.lock();
            auto moving = rt::dynamicCast<KWMovingView>(sender);
            if (!layer || !moving)
                return;
            if (layer->m_movingBegan)
                layer->m_movingBegan->call<void>(rt::Id(moving->item()));
            layer->showMovingRemoveView();
        }));
    }
    view->setMovingChanged(rt::Block::make([weakLayer](rt::Id, CGPoint point) {
        auto layer = weakLayer.lock();
        auto remove = layer ? layer->movingRemoveView() : nullptr;
        if (!remove)
            return;
        bool inside = CGRectContainsPoint(remove->frame(), point);
        if (!remove->isSelected() || inside)
            remove->setSelected(inside);
        else
            layer->dismissMovingRemoveView(true);
    }));
    if (m_movingEnded) {
        view->setMovingEnded(rt::Block::make([weakLayer](rt::Id sender) {
            auto layer = weakLayer.lock();
            auto moving = rt::dynamicCast<KWMovingView>(sender);
            if (!layer || !moving)
                return;
            if (layer->m_movingEnded)
                layer->m_movingEnded->call<void>(rt::Id(moving->item()));
            auto remove = layer->movingRemoveView();
            if (remove && remove->isSelected()) {
                layer->removeSelectStickerView();
                layer->dismissMovingRemoveView(false);
            } else {
                layer->dismissMovingRemoveView(true);
            }
        }));
    }
    if (m_moveCenter)
        wireMoveCenter(*view);
    if (active)
        KWMovingView::setActiveEmoticonView(view);
    return view;
}

void KWStickerView::wireTapEnded(KWMovingView& view)
{
    rt::Weak<KWStickerView> weakLayer { rt::Ref<KWStickerView>(this) };
    view.setTapEnded(rt::Block::make([weakLayer](rt::Id sender, bool wasActive) {
        auto layer = weakLayer.lock();
        auto moving = rt::dynamicCast<KWMovingView>(sender);
        if (layer && moving && layer->m_tapEnded)
            layer->m_tapEnded->call<void>(rt::Id(moving->item()), wasActive);
    }));
}

void KWStickerView::wireMoveCenter(KWMovingView& view)
{
    rt::Weak<KWStickerView> weakLayer { rt::Ref<KWStickerView>(this) };
    view.setMoveCenter(rt::Block::make([weakLayer](CGRect rect) -> bool {
        auto layer = weakLayer.lock();
        return layer && layer->m_moveCenter && layer->m_moveCenter->call<bool>(rect);
    }));
}

void KWStickerView::setTapEnded(rt::Ref<rt::Block> callback)
{
    m_tapEnded = std::move(callback);
    for (const auto& view : movingViews()) {
        if (m_tapEnded)
            wireTapEnded(*view);
        else
            view->setTapEnded(nullptr);
    }
}

void KWStickerView::setMoveCenter(rt::Ref<rt::Block> callback)
{
    m_moveCenter = std::move(callback);
    for (const auto& view : movingViews()) {
        if (m_moveCenter)
            wireMoveCenter(*view);
        else
            view->setMoveCenter(nullptr);
    }
}

void KWStickerView::activeSelectStickerView()
{
    if (auto selected = selectMovingView())
        KWMovingView::setActiveEmoticonView(selected);
}

void KWStickerView::removeSelectStickerView()
{
    if (auto selected = selectMovingView())
        selected->removeFromLayer();
}

rt::Ref<KWStickerItem> KWStickerView::getSelectStickerItem() const
{
    auto selected = selectMovingView();
    return selected ? selected->item() : nullptr;
}

void KWStickerView::changeSelectStickerItem(const rt::Ref<KWStickerItem>& item)
{
    if (auto selected = selectMovingView())
        selected->setItem(item);
}

void KWStickerView::willRemoveSubview(UIView* subview)
{
    UIView::willRemoveSubview(subview);
    if (subview && subview == m_selectMovingView.lock().get())
        m_selectMovingView = rt::Weak<KWMovingView>();
}

void KWStickerView::setScreenScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        return;
    m_screenScale = scale;
    for (const auto& view : movingViews())
        view->setScreenScale(scale);
}

bool KWStickerView::isEnable() const
{
    auto selected = selectMovingView();
    return m_hitTestSubView && selected && selected->isActive();
}

rt::Ref<UIView> KWStickerView::hitTest(CGPoint point, const rt::Id& event)
{
    rt::Ref<UIView> hit = UIView::hitTest(point, event);
    m_hitTestSubView = hit && hit.get() != this && hit->isDescendantOfView(this);
    if (hit.get() == this)
        return nullptr;
    return hit;
}

// MARK: Remove area

const rt::Ref<KWMovingRemoveView>& KWStickerView::cacheMovingRemoveView()
{
    if (!m_cacheMovingRemoveView) {
        CGRect own = bounds();
        m_cacheMovingRemoveView
            = rt::make<KWMovingRemoveView>(CGRect { { CGRectGetMidX(own) - kKWStickerViewRemoveSize.width / 2,
                                                        CGRectGetMaxY(own) - kKWStickerViewRemoveFromBottom },
                kKWStickerViewRemoveSize });
    }
    return m_cacheMovingRemoveView;
}

void KWStickerView::showMovingRemoveView()
{
    auto shown = m_movingRemoveView.lock();
    if (!shown) {
        shown = cacheMovingRemoveView();
        shown->setAlpha(0);
        shown->setSelected(false);
        CGRect own = bounds();
        CGRect frame = shown->frame();
        frame.origin.x = CGRectGetMidX(own) - frame.size.width / 2;
        auto selected = selectMovingView();
        bool itemBelowMiddle = selected && selected->center().y > CGRectGetMidY(own);
        frame.origin.y = itemBelowMiddle ? own.origin.y + kKWStickerViewRemoveFromTop
                                         : CGRectGetMaxY(own) - kKWStickerViewRemoveFromBottom;
        shown->setFrame(frame);
        addSubview(shown);
        m_movingRemoveView = shown;
    }
    UIView::animateWithDuration(kKWStickerViewFadeSeconds, [shown] { shown->setAlpha(1); });
}

void KWStickerView::dismissMovingRemoveView(bool animated)
{
    auto shown = m_movingRemoveView.lock();
    m_movingRemoveView = rt::Weak<KWMovingRemoveView>();
    if (!shown)
        return;
    if (!animated) {
        shown->removeFromSuperview();
        return;
    }
    rt::Weak<KWStickerView> weakLayer { rt::Ref<KWStickerView>(this) };
    UIView::animateWithDuration(
        kKWStickerViewFadeSeconds, [shown] { shown->setAlpha(0); },
        [shown, weakLayer](bool) {
            // The area is reused: one shown again meanwhile stays.
            auto layer = weakLayer.lock();
            if (!layer || layer->m_movingRemoveView.lock() != shown)
                shown->removeFromSuperview();
        });
}

// MARK: Saving and restoring

rt::Ref<NSDictionary> KWStickerView::data() const
{
    auto list = NSMutableArray::array();
    for (const auto& view : movingViews()) {
        if (!view->item())
            continue;
        list->addObject(NSDictionary::dictionary({
            { NSString::string(kKWStickerViewDataContent), view->item() },
            { NSString::string(kKWStickerViewDataScale), NSNumber::numberWithDouble(view->scale()) },
            { NSString::string(kKWStickerViewDataMinScale), NSNumber::numberWithDouble(view->minScale()) },
            { NSString::string(kKWStickerViewDataMaxScale), NSNumber::numberWithDouble(view->maxScale()) },
            { NSString::string(kKWStickerViewDataRotation), NSNumber::numberWithDouble(view->rotation()) },
            { NSString::string(kKWStickerViewDataCenter), NSValue::valueWithCGPoint(view->center()) },
        }));
    }
    if (list->count() == 0)
        return nullptr;
    return NSDictionary::dictionary({ { NSString::string(kKWStickerViewDataMovingView), list } });
}

void KWStickerView::setData(const rt::Ref<NSDictionary>& data)
{
    auto list = data ? rt::dynamicCast<NSArray>(data->objectForKey(kKWStickerViewDataMovingView)) : nullptr;
    if (!list)
        return;
    for (const auto& each : *list) {
        auto entry = rt::dynamicCast<NSDictionary>(each);
        auto item = entry ? rt::dynamicCast<KWStickerItem>(entry->objectForKey(kKWStickerViewDataContent))
                          : nullptr;
        if (!item)
            continue;
        auto view = createBaseMovingView(item, false);
        if (!view)
            continue;
        // Stored numbers that are no usable scales keep the moving view's own.
        if (auto minScale = kwStickerViewStoredDouble(*entry, kKWStickerViewDataMinScale, true))
            view->setMinScale(*minScale);
        if (auto maxScale = kwStickerViewStoredDouble(*entry, kKWStickerViewDataMaxScale, true))
            view->setMaxScale(*maxScale);
        double scale
            = kwStickerViewStoredDouble(*entry, kKWStickerViewDataScale, true).value_or(view->scale());
        double rotation = kwStickerViewStoredDouble(*entry, kKWStickerViewDataRotation, false).value_or(0);
        view->setScale(scale, rotation);
        auto centre = rt::dynamicCast<NSValue>(entry->objectForKey(kKWStickerViewDataCenter));
        if (auto point = centre ? centre->valueAs<CGPoint>() : std::nullopt;
            point && std::isfinite(point->x) && std::isfinite(point->y))
            view->setCenter(*point);
    }
}

namespace {

void kwStickerViewDeactivatedForProcess()
{
    KWStickerView::KWStickerViewDeactivated();
}

} // namespace

RT_IMPLEMENT(KWStickerView)
{
    cls.classMethod<&kwStickerViewDeactivatedForProcess>("KWStickerViewDeactivated");
    cls.method<&KWStickerView::createStickerItem>("createStickerItem:");
    cls.method<&KWStickerView::createBaseMovingView>("createBaseMovingView:active:");
    cls.method<&KWStickerView::activeSelectStickerView>("activeSelectStickerView");
    cls.method<&KWStickerView::removeSelectStickerView>("removeSelectStickerView");
    cls.method<&KWStickerView::getSelectStickerItem>("getSelectStickerItem");
    cls.method<&KWStickerView::changeSelectStickerItem>("changeSelectStickerItem:");
    cls.method<&KWStickerView::selectMovingView>("selectMovingView");
    cls.method<&KWStickerView::movingRemoveView>("movingRemoveView");
    cls.method<&KWStickerView::showMovingRemoveView>("showMovingRemoveView");
    cls.method<&KWStickerView::dismissMovingRemoveView>("dismissMovingRemoveView:");
    cls.method<&KWStickerView::count>("count");
    cls.property<&KWStickerView::data, &KWStickerView::setData>("data", rt::Ownership::Strong);
    cls.method<&KWStickerView::isEnable>("isEnable");
    cls.method<&KWStickerView::isHitTestSubView>("isHitTestSubView");
    cls.property<&KWStickerView::screenScale, &KWStickerView::setScreenScale>("screenScale");
    cls.property<&KWStickerView::minScale, &KWStickerView::setMinScale>("minScale");
    cls.property<&KWStickerView::maxScale, &KWStickerView::setMaxScale>("maxScale");
    cls.property<&KWStickerView::moveCenter, &KWStickerView::setMoveCenter>(
        "moveCenter", rt::Ownership::Copy);
    cls.property<&KWStickerView::tapEnded, &KWStickerView::setTapEnded>("tapEnded", rt::Ownership::Copy);
    cls.property<&KWStickerView::movingBegan, &KWStickerView::setMovingBegan>(
        "movingBegan", rt::Ownership::Copy);
    cls.property<&KWStickerView::movingEnded, &KWStickerView::setMovingEnded>(
        "movingEnded", rt::Ownership::Copy);
}
