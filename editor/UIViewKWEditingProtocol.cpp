#include "editor/UIViewKWEditingProtocol.h"

#include "editor/KWBrush.h"
#include "editor/KWContextImageView.h"
#include "editor/KWDrawView.h"
#include "editor/KWFilterGifView.h"
#include "editor/KWStickerItem.h"
#include "editor/KWStickerView.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSNumber.h"
#include "platform/runtime/Association.h"
#include "platform/runtime/Message.h"

#include <cmath>

namespace {

// The keys' addresses are the association keys; their texts name them.
constexpr char kExecutorKey[] = "KWEditingProtocolProtocolxecutorKey";
constexpr char kDrawViewKey[] = "KWEditingProtocolDrawViewKey";
constexpr char kStickerViewKey[] = "KWEditingProtocolStickerViewKey";
constexpr char kSplashViewKey[] = "KWEditingProtocolSplashViewKey";
constexpr char kDisplayViewKey[] = "KWEditingProtocolDisplayViewKey";
constexpr char kEditDelegateKey[] = "KWEditingProtocolEditDelegateKey";
constexpr char kEditEnableKey[] = "KWEditingProtocolEditEnableKey";
constexpr char kDrawViewEnableKey[] = "KWEditingProtocolDrawViewEnableKey";
constexpr char kStickerViewEnableKey[] = "KWEditingProtocolStickerViewEnableKey";
constexpr char kSplashViewEnableKey[] = "KWEditingProtocolSplashViewEnableKey";
constexpr char kDrawLineWidthKey[] = "KWEditingProtocolDrawLineWidthKey";
constexpr char kDrawLineColorKey[] = "KWEditingProtocolDrawLineColorKey";
constexpr char kSplashLineWidthKey[] = "KWEditingProtocolSplashLineWidthKey";

using Self = UIViewKWEditingProtocol;

void setWeak(UIView* view, const char* key, rt::Id value)
{
    rt::setAssociatedObject(view, key, std::move(value), rt::AssociationPolicy::Assign);
}

void setOwned(UIView* view, const char* key, rt::Id value)
{
    rt::setAssociatedObject(view, key, std::move(value), rt::AssociationPolicy::RetainNonatomic);
}

bool attachedBool(const UIView* view, const char* key, bool fallback)
{
    auto number = rt::dynamicCast<NSNumber>(rt::getAssociatedObject(view, key));
    return number ? number->boolValue() : fallback;
}

bool hasAttached(const UIView* view, const char* key)
{
    return static_cast<bool>(rt::getAssociatedObject(view, key));
}

// A width from a caller: not a number, infinite or negative widths are refused whole.
bool usableWidth(double width)
{
    return std::isfinite(width) && width >= 0;
}

// The smear's shape, in the editor's resource bundle.
constexpr std::string_view kKWSplashSmearShapeName = "brush/EditImageSmearBrush@2x.png";

double attachedDouble(const UIView* view, const char* key)
{
    auto number = rt::dynamicCast<NSNumber>(rt::getAssociatedObject(view, key));
    return number ? number->doubleValue() : 0;
}

// Sends the operation on to the view's executor: every operation goes down the chain unchanged.
template <class R = void, class... A>
R forward(const rt::Ref<UIView>& executor, std::string_view selector, A&&... args)
{
    return rt::send<R>(executor, rt::sel(selector), std::forward<A>(args)...);
}

void callIfAnswered(const rt::Id& delegate, std::string_view selector)
{
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel);
}

} // namespace

// MARK: Attached state

rt::Ref<UIView> Self::kw_protocolxecutor(const UIView* view)
{
    return rt::dynamicCast<UIView>(rt::getAssociatedObject(view, kExecutorKey));
}

void Self::setKw_protocolxecutor(UIView* view, rt::Ref<UIView> executor)
{
    if (executor.get() == view)
        executor = nullptr;
    setWeak(view, kExecutorKey, std::move(executor));
}

rt::Ref<KWDrawView> Self::kw_drawView(const UIView* view)
{
    return rt::dynamicCast<KWDrawView>(rt::getAssociatedObject(view, kDrawViewKey));
}

void Self::setKw_drawView(UIView* view, rt::Ref<KWDrawView> drawView)
{
    setWeak(view, kDrawViewKey, std::move(drawView));
}

rt::Ref<KWStickerView> Self::kw_stickerView(const UIView* view)
{
    return rt::dynamicCast<KWStickerView>(rt::getAssociatedObject(view, kStickerViewKey));
}

void Self::setKw_stickerView(UIView* view, rt::Ref<KWStickerView> stickerView)
{
    setWeak(view, kStickerViewKey, std::move(stickerView));
}

rt::Ref<KWDrawView> Self::kw_splashView(const UIView* view)
{
    return rt::dynamicCast<KWDrawView>(rt::getAssociatedObject(view, kSplashViewKey));
}

void Self::setKw_splashView(UIView* view, rt::Ref<KWDrawView> splashView)
{
    setWeak(view, kSplashViewKey, std::move(splashView));
}

rt::Id Self::kw_displayView(const UIView* view)
{
    return rt::getAssociatedObject(view, kDisplayViewKey);
}

void Self::setKw_displayView(UIView* view, rt::Id displayView)
{
    setWeak(view, kDisplayViewKey, std::move(displayView));
}

bool Self::kw_editEnable(const UIView* view)
{
    return attachedBool(view, kEditEnableKey, true);
}

void Self::setKw_editEnable(UIView* view, bool enable)
{
    setOwned(view, kEditEnableKey, NSNumber::numberWithBool(enable));
}

bool Self::kw_drawViewEnable(const UIView* view)
{
    return attachedBool(view, kDrawViewEnableKey, false);
}

void Self::setKw_drawViewEnable(UIView* view, bool enable)
{
    setOwned(view, kDrawViewEnableKey, NSNumber::numberWithBool(enable));
}

bool Self::kw_stickerViewEnable(const UIView* view)
{
    return attachedBool(view, kStickerViewEnableKey, false);
}

void Self::setKw_stickerViewEnable(UIView* view, bool enable)
{
    setOwned(view, kStickerViewEnableKey, NSNumber::numberWithBool(enable));
}

bool Self::kw_splashViewEnable(const UIView* view)
{
    return attachedBool(view, kSplashViewEnableKey, false);
}

void Self::setKw_splashViewEnable(UIView* view, bool enable)
{
    setOwned(view, kSplashViewEnableKey, NSNumber::numberWithBool(enable));
}

double Self::kw_drawLineWidth(const UIView* view)
{
    return attachedDouble(view, kDrawLineWidthKey);
}

void Self::setKw_drawLineWidth(UIView* view, double width)
{
    setOwned(view, kDrawLineWidthKey, NSNumber::numberWithDouble(width));
}

rt::Ref<UIColor> Self::kw_drawLineColor(const UIView* view)
{
    return rt::dynamicCast<UIColor>(rt::getAssociatedObject(view, kDrawLineColorKey));
}

void Self::setKw_drawLineColor(UIView* view, rt::Ref<UIColor> color)
{
    setOwned(view, kDrawLineColorKey, std::move(color));
}

double Self::kw_splashLineWidth(const UIView* view)
{
    return attachedDouble(view, kSplashLineWidthKey);
}

void Self::setKw_splashLineWidth(UIView* view, double width)
{
    setOwned(view, kSplashLineWidthKey, NSNumber::numberWithDouble(width));
}

void Self::clearProtocolxecutor(UIView* view)
{
    rt::removeAssociatedObjects(view);
}

// MARK: Delegate and switches

void Self::setEditDelegate(UIView* view, rt::Id delegate)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setEditDelegate:", delegate);
    setWeak(view, kEditDelegateKey, delegate);
    auto draw = kw_drawView(view);
    auto sticker = kw_stickerView(view);
    auto splash = kw_splashView(view);
    if (!editDelegate(view)) {
        // The moving callbacks stay: with no delegate they find nobody to tell.
        if (draw) {
            draw->setDrawBegan(nullptr);
            draw->setDrawEnded(nullptr);
        }
        if (sticker)
            sticker->setTapEnded(nullptr);
        if (splash) {
            splash->setDrawBegan(nullptr);
            splash->setDrawEnded(nullptr);
        }
        return;
    }
    // Each callback asks the leaf for its delegate when it fires, so a later delegate is the one told.
    rt::Weak<UIView> weakLeaf { rt::Ref<UIView>(view) };
    auto teller = [weakLeaf](std::string_view selector) {
        return rt::Block::make([weakLeaf, selector]() {
            if (auto leaf = weakLeaf.lock())
                callIfAnswered(editDelegate(leaf.get()), selector);
        });
    };
    if (draw) {
        draw->setDrawBegan(teller("kw_photoEditDrawBegan"));
        draw->setDrawEnded(teller("kw_photoEditDrawEnded"));
    }
    if (sticker) {
        sticker->setTapEnded(rt::Block::make([weakLeaf](rt::Id, bool wasActive) {
            auto leaf = weakLeaf.lock();
            rt::Id delegate = leaf ? editDelegate(leaf.get()) : nullptr;
            rt::SEL sel = rt::sel("kw_photoEditStickerDidSelectViewIsActive:");
            if (delegate && rt::respondsTo(delegate, sel))
                rt::send<void>(delegate, sel, wasActive);
        }));
        // The layer names the moving item; the delegate is told only that one moves.
        auto itemTeller = [weakLeaf](std::string_view selector) {
            return rt::Block::make([weakLeaf, selector](rt::Id) {
                if (auto leaf = weakLeaf.lock())
                    callIfAnswered(editDelegate(leaf.get()), selector);
            });
        };
        sticker->setMovingBegan(itemTeller("kw_photoEditStickerMovingBegan"));
        sticker->setMovingEnded(itemTeller("kw_photoEditStickerMovingEnded"));
    }
    if (splash) {
        splash->setDrawBegan(teller("kw_photoEditSplashBegan"));
        splash->setDrawEnded(teller("kw_photoEditSplashEnded"));
    }
}

rt::Id Self::editDelegate(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<rt::Id>(executor, "editDelegate");
    return rt::getAssociatedObject(view, kEditDelegateKey);
}

void Self::photoEditEnable(UIView* view, bool enable)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "photoEditEnable:", enable);
    if (enable == kw_editEnable(view))
        return;
    setKw_editEnable(view, enable);
    auto draw = kw_drawView(view);
    auto splash = kw_splashView(view);
    auto sticker = kw_stickerView(view);
    if (!enable) {
        setKw_drawViewEnable(view, draw && draw->isUserInteractionEnabled());
        setKw_splashViewEnable(view, splash && splash->isUserInteractionEnabled());
        setKw_stickerViewEnable(view, sticker && sticker->isUserInteractionEnabled());
        for (UIView* layer : { static_cast<UIView*>(draw.get()), static_cast<UIView*>(splash.get()),
                 static_cast<UIView*>(sticker.get()) }) {
            if (layer)
                layer->setUserInteractionEnabled(false);
        }
        return;
    }
    if (draw)
        draw->setUserInteractionEnabled(kw_drawViewEnable(view));
    if (splash)
        splash->setUserInteractionEnabled(kw_splashViewEnable(view));
    if (sticker)
        sticker->setUserInteractionEnabled(kw_stickerViewEnable(view));
}

// MARK: Display view

void Self::changeFilterType(UIView* view, long type)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "changeFilterType:", type);
    rt::Id display = kw_displayView(view);
    static const rt::SEL setType = rt::sel("setType:");
    if (display && rt::respondsTo(display, setType))
        rt::send<void>(display, setType, static_cast<unsigned long>(type));
}

long Self::getFilterType(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<long>(executor, "getFilterType");
    rt::Id display = kw_displayView(view);
    static const rt::SEL type = rt::sel("type");
    if (display && rt::respondsTo(display, type))
        return static_cast<long>(rt::send<unsigned long>(display, type));
    return 0;
}

rt::Ref<UIImage> Self::getFilterImage(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<rt::Ref<UIImage>>(executor, "getFilterImage");
    rt::Id display = kw_displayView(view);
    if (auto gif = rt::dynamicCast<KWFilterGifView>(display))
        return gif->renderedAnimatedUIImage();
    if (auto context = rt::dynamicCast<KWContextImageView>(display))
        return context->renderedUIImage();
    return nullptr;
}

// MARK: Draw view

void Self::setDrawEnable(UIView* view, bool enable)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setDrawEnable:", enable);
    if (auto draw = kw_drawView(view))
        draw->setUserInteractionEnabled(enable);
}

bool Self::drawEnable(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "drawEnable");
    auto draw = kw_drawView(view);
    return draw && draw->isUserInteractionEnabled();
}

bool Self::isDrawing(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "isDrawing");
    auto draw = kw_drawView(view);
    return draw && draw->isDrawing();
}

bool Self::drawCanUndo(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "drawCanUndo");
    auto draw = kw_drawView(view);
    return draw && draw->canUndo();
}

void Self::drawUndo(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "drawUndo");
    if (auto draw = kw_drawView(view))
        draw->undo();
}

void Self::setDrawBrush(UIView* view, rt::Id brush)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setDrawBrush:", brush);
    auto drawBrush = rt::dynamicCast<KWBrush>(brush);
    auto draw = kw_drawView(view);
    if (!drawBrush || !draw)
        return;
    draw->setBrush(drawBrush);
    // The new brush takes the width and colour chosen so far; one never chosen leaves the brush's own.
    if (hasAttached(view, kDrawLineWidthKey))
        setDrawLineWidth(view, kw_drawLineWidth(view));
    if (auto color = kw_drawLineColor(view))
        setDrawColor(view, color);
}

void Self::setDrawColor(UIView* view, rt::Ref<UIColor> color)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setDrawColor:", color);
    setKw_drawLineColor(view, color);
    auto draw = kw_drawView(view);
    rt::Ref<KWBrush> brush = draw ? draw->brush() : nullptr;
    // No colour is no choice: a brush without one could not draw at all.
    if (!brush || !color)
        return;
    // The image-backed brushes paint with the picture, never with a colour.
    if (rt::dynamicCast<KWBlurryBrush>(brush) || rt::dynamicCast<KWMosaicBrush>(brush)
        || rt::dynamicCast<KWEraserBrush>(brush))
        return;
    if (auto highlight = rt::dynamicCast<KWHighlightBrush>(brush)) {
        highlight->setOuterLineColor(color);
        // The inner line stands out against the outer one: black inside white, white inside the rest.
        highlight->setLineColor(
            color->isEqual(UIColor::whiteColor().get()) ? UIColor::blackColor() : UIColor::whiteColor());
        return;
    }
    if (auto pen = rt::dynamicCast<KWPaintBrush>(brush))
        pen->setLineColor(color);
}

void Self::setDrawLineWidth(UIView* view, double width)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setDrawLineWidth:", width);
    if (!usableWidth(width))
        return;
    setKw_drawLineWidth(view, width);
    auto draw = kw_drawView(view);
    rt::Ref<KWBrush> brush = draw ? draw->brush() : nullptr;
    if (!brush)
        return;
    // Each kind's width is a multiple of the canvas's pen width, so that the kinds keep their
    // proportions at every zoom.
    if (rt::dynamicCast<KWSmearBrush>(brush))
        brush->setLineWidth(width * 20);
    else if (rt::dynamicCast<KWChalkBrush>(brush))
        brush->setLineWidth(width * 2.5);
    else if (rt::dynamicCast<KWFluorescentBrush>(brush))
        brush->setLineWidth(width * 4.5);
    else if (rt::dynamicCast<KWBlurryBrush>(brush) || rt::dynamicCast<KWMosaicBrush>(brush))
        brush->setLineWidth(width * 5);
    else if (rt::dynamicCast<KWEraserBrush>(brush))
        brush->setLineWidth(width + 4);
    else {
        brush->setLineWidth(width);
        if (auto highlight = rt::dynamicCast<KWHighlightBrush>(brush))
            highlight->setOuterLineWidth(width / 1.6);
    }
}

// MARK: Sticker view

bool Self::stickerEnable(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "stickerEnable");
    auto sticker = kw_stickerView(view);
    return sticker && sticker->isEnable();
}

void Self::stickerDeactivated(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "stickerDeactivated");
    // The active item may lie in any layer: the one of the process is let go.
    if (kw_stickerView(view))
        KWStickerView::KWStickerViewDeactivated();
}

void Self::activeSelectStickerView(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "activeSelectStickerView");
    if (auto sticker = kw_stickerView(view))
        sticker->activeSelectStickerView();
}

void Self::removeSelectStickerView(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "removeSelectStickerView");
    if (auto sticker = kw_stickerView(view))
        sticker->removeSelectStickerView();
}

void Self::setScreenScale(UIView* view, double scale)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setScreenScale:", scale);
    if (auto sticker = kw_stickerView(view))
        sticker->setScreenScale(scale);
}

double Self::screenScale(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<double>(executor, "screenScale");
    auto sticker = kw_stickerView(view);
    return sticker ? sticker->screenScale() : 0;
}

void Self::setStickerMinScale(UIView* view, double scale)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setStickerMinScale:", scale);
    if (auto sticker = kw_stickerView(view))
        sticker->setMinScale(scale);
}

double Self::stickerMinScale(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<double>(executor, "stickerMinScale");
    auto sticker = kw_stickerView(view);
    return sticker ? sticker->minScale() : 0;
}

void Self::setStickerMaxScale(UIView* view, double scale)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setStickerMaxScale:", scale);
    if (auto sticker = kw_stickerView(view))
        sticker->setMaxScale(scale);
}

double Self::stickerMaxScale(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<double>(executor, "stickerMaxScale");
    auto sticker = kw_stickerView(view);
    return sticker ? sticker->maxScale() : 0;
}

void Self::createSticker(UIView* view, rt::Id item)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "createSticker:", item);
    auto sticker = kw_stickerView(view);
    if (auto stickerItem = rt::dynamicCast<KWStickerItem>(item); sticker && stickerItem)
        sticker->createStickerItem(stickerItem);
}

rt::Id Self::getSelectSticker(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<rt::Id>(executor, "getSelectSticker");
    auto sticker = kw_stickerView(view);
    return sticker ? rt::Id(sticker->getSelectStickerItem()) : nullptr;
}

void Self::changeSelectSticker(UIView* view, rt::Id item)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "changeSelectSticker:", item);
    // None takes the selected item away, as an item without a display view does; an object that is
    // no item changes nothing.
    auto stickerItem = rt::dynamicCast<KWStickerItem>(item);
    if (item && !stickerItem)
        return;
    if (auto sticker = kw_stickerView(view))
        sticker->changeSelectStickerItem(stickerItem);
}

// MARK: Splash view

void Self::setSplashEnable(UIView* view, bool enable)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setSplashEnable:", enable);
    if (auto splash = kw_splashView(view))
        splash->setUserInteractionEnabled(enable);
}

bool Self::splashEnable(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "splashEnable");
    auto splash = kw_splashView(view);
    return splash && splash->isUserInteractionEnabled();
}

bool Self::isSplashing(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "isSplashing");
    auto splash = kw_splashView(view);
    return splash && splash->isDrawing();
}

bool Self::splashCanUndo(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<bool>(executor, "splashCanUndo");
    auto splash = kw_splashView(view);
    return splash && splash->canUndo();
}

void Self::splashUndo(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "splashUndo");
    if (auto splash = kw_splashView(view))
        splash->undo();
}

unsigned long Self::splashStateType(UIView* view)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward<unsigned long>(executor, "splashStateType");
    auto splash = kw_splashView(view);
    rt::Ref<KWBrush> brush = splash ? splash->brush() : nullptr;
    if (rt::dynamicCast<KWMosaicBrush>(brush))
        return KWSplashStateTypeMosaic;
    if (rt::dynamicCast<KWBlurryBrush>(brush))
        return KWSplashStateTypeBlurry;
    if (rt::dynamicCast<KWSmearBrush>(brush))
        return KWSplashStateTypeSmear;
    // A splash layer without one of the three splash brushes counts as mosaic.
    return KWSplashStateTypeMosaic;
}

void Self::setSplashStateType(UIView* view, unsigned long type)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setSplashStateType:", type);
    auto splash = kw_splashView(view);
    if (!splash)
        return;
    rt::Ref<KWBrush> brush;
    switch (type) {
    case KWSplashStateTypeMosaic:
        brush = rt::make<KWMosaicBrush>();
        break;
    case KWSplashStateTypeBlurry:
        brush = rt::make<KWBlurryBrush>();
        break;
    case KWSplashStateTypeSmear:
        brush = KWSmearBrush::initWithImageName(kKWSplashSmearShapeName);
        break;
    default:
        return;
    }
    if (!brush)
        return;
    brush->setBundle(NSBundleKWME::KW_mediaEditingBundle());
    splash->setBrush(brush);
    if (hasAttached(view, kSplashLineWidthKey))
        setSplashLineWidth(view, kw_splashLineWidth(view));
}

void Self::setSplashLineWidth(UIView* view, double width)
{
    if (auto executor = kw_protocolxecutor(view))
        return forward(executor, "setSplashLineWidth:", width);
    if (!usableWidth(width))
        return;
    setKw_splashLineWidth(view, width);
    auto splash = kw_splashView(view);
    rt::Ref<KWBrush> brush = splash ? splash->brush() : nullptr;
    if (rt::dynamicCast<KWSmearBrush>(brush))
        brush->setLineWidth(width * 4);
    else if (rt::dynamicCast<KWBlurryBrush>(brush) || rt::dynamicCast<KWMosaicBrush>(brush))
        brush->setLineWidth(width);
}

namespace {

template <auto F> void addToView(rt::Class* view, std::string_view selector)
{
    rt::addFunction<F>(view, selector);
}

} // namespace

RT_IMPLEMENT(UIViewKWEditingProtocol)
{
    rt::Protocol::named(kKWEditingProtocol);
    // The display view's effect type, read and written by the editing protocol's filter command.
    rt::Protocol* filterData = rt::Protocol::named(kKWFilterDataProtocol);
    if (filterData->methods().empty()) {
        filterData->addMethod({ rt::sel("type"), "Q@:", true, true });
        filterData->addMethod({ rt::sel("setType:"), "v@:Q", true, true });
    }
    rt::Protocol* edit = rt::Protocol::named(kKWPhotoEditDelegate);
    edit->addProtocol(rt::Protocol::named(kKWPhotoEditDrawDelegate));
    edit->addProtocol(rt::Protocol::named(kKWPhotoEditStickerDelegate));
    edit->addProtocol(rt::Protocol::named(kKWPhotoEditSplashDelegate));

    rt::Class* view = UIView::staticClass();
    addToView<&Self::kw_protocolxecutor>(view, "kw_protocolxecutor");
    addToView<&Self::setKw_protocolxecutor>(view, "setKw_protocolxecutor:");
    addToView<&Self::kw_drawView>(view, "kw_drawView");
    addToView<&Self::setKw_drawView>(view, "setKw_drawView:");
    addToView<&Self::kw_stickerView>(view, "kw_stickerView");
    addToView<&Self::setKw_stickerView>(view, "setKw_stickerView:");
    addToView<&Self::kw_splashView>(view, "kw_splashView");
    addToView<&Self::setKw_splashView>(view, "setKw_splashView:");
    addToView<&Self::kw_displayView>(view, "kw_displayView");
    addToView<&Self::setKw_displayView>(view, "setKw_displayView:");
    addToView<&Self::kw_editEnable>(view, "kw_editEnable");
    addToView<&Self::setKw_editEnable>(view, "setKw_editEnable:");
    addToView<&Self::kw_drawViewEnable>(view, "kw_drawViewEnable");
    addToView<&Self::setKw_drawViewEnable>(view, "setKw_drawViewEnable:");
    addToView<&Self::kw_stickerViewEnable>(view, "kw_stickerViewEnable");
    addToView<&Self::setKw_stickerViewEnable>(view, "setKw_stickerViewEnable:");
    addToView<&Self::kw_splashViewEnable>(view, "kw_splashViewEnable");
    addToView<&Self::setKw_splashViewEnable>(view, "setKw_splashViewEnable:");
    addToView<&Self::kw_drawLineWidth>(view, "kw_drawLineWidth");
    addToView<&Self::setKw_drawLineWidth>(view, "setKw_drawLineWidth:");
    addToView<&Self::kw_drawLineColor>(view, "kw_drawLineColor");
    addToView<&Self::setKw_drawLineColor>(view, "setKw_drawLineColor:");
    addToView<&Self::kw_splashLineWidth>(view, "kw_splashLineWidth");
    addToView<&Self::setKw_splashLineWidth>(view, "setKw_splashLineWidth:");
    addToView<&Self::clearProtocolxecutor>(view, "clearProtocolxecutor");

    addToView<&Self::setEditDelegate>(view, "setEditDelegate:");
    addToView<&Self::editDelegate>(view, "editDelegate");
    addToView<&Self::photoEditEnable>(view, "photoEditEnable:");
    addToView<&Self::changeFilterType>(view, "changeFilterType:");
    addToView<&Self::getFilterType>(view, "getFilterType");
    addToView<&Self::getFilterImage>(view, "getFilterImage");
    addToView<&Self::setDrawEnable>(view, "setDrawEnable:");
    addToView<&Self::drawEnable>(view, "drawEnable");
    addToView<&Self::isDrawing>(view, "isDrawing");
    addToView<&Self::drawCanUndo>(view, "drawCanUndo");
    addToView<&Self::drawUndo>(view, "drawUndo");
    addToView<&Self::setDrawBrush>(view, "setDrawBrush:");
    addToView<&Self::setDrawColor>(view, "setDrawColor:");
    addToView<&Self::setDrawLineWidth>(view, "setDrawLineWidth:");
    addToView<&Self::stickerEnable>(view, "stickerEnable");
    addToView<&Self::stickerDeactivated>(view, "stickerDeactivated");
    addToView<&Self::activeSelectStickerView>(view, "activeSelectStickerView");
    addToView<&Self::removeSelectStickerView>(view, "removeSelectStickerView");
    addToView<&Self::setScreenScale>(view, "setScreenScale:");
    addToView<&Self::screenScale>(view, "screenScale");
    addToView<&Self::setStickerMinScale>(view, "setStickerMinScale:");
    addToView<&Self::stickerMinScale>(view, "stickerMinScale");
    addToView<&Self::setStickerMaxScale>(view, "setStickerMaxScale:");
    addToView<&Self::stickerMaxScale>(view, "stickerMaxScale");
    addToView<&Self::createSticker>(view, "createSticker:");
    addToView<&Self::getSelectSticker>(view, "getSelectSticker");
    addToView<&Self::changeSelectSticker>(view, "changeSelectSticker:");
    addToView<&Self::setSplashEnable>(view, "setSplashEnable:");
    addToView<&Self::splashEnable>(view, "splashEnable");
    addToView<&Self::isSplashing>(view, "isSplashing");
    addToView<&Self::splashCanUndo>(view, "splashCanUndo");
    addToView<&Self::splashUndo>(view, "splashUndo");
    addToView<&Self::splashStateType>(view, "splashStateType");
    addToView<&Self::setSplashStateType>(view, "setSplashStateType:");
    addToView<&Self::setSplashLineWidth>(view, "setSplashLineWidth:");
}
