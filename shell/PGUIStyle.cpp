// The window plug-in's style and geometry methods: styles and their re-layout, options read back
// as script, the soft keyboard, the content's visibility, metrics, safe-area insets, full screen,
// and the favourite and share options of instant apps.
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "shell/PGUI.h"

#include <cstdlib>
#include <string>

namespace {
using namespace pgui;

constexpr const char* kLayoutKeys[] = { g_qnd_string_background, g_qnd_string_bottom, g_qnd_string_height,
    g_qnd_string_left, g_qnd_string_margin, g_qnd_string_opacity, g_qnd_string_right, g_qnd_string_top,
    g_qnd_string_width };

bool hasAnyLayoutKey(const NSDictionary& styles)
{
    for (const char* key : kLayoutKeys) {
        if (styles.objectForKey(key))
            return true;
    }
    return false;
}

// The styles a window has after a change: its own, with the given ones over them, so that a
// change of one style keeps the others (the title bar among them).
rt::Ref<NSDictionary> mergedStyles(const NSDictionary* current, const NSDictionary& change)
{
    auto merged
        = current ? rt::Ref<NSMutableDictionary>(current->mutableCopy()) : NSMutableDictionary::dictionary();
    merged->addEntriesFromDictionary(&change);
    return merged;
}

// The answer's numbers are single precision.
rt::Id singlePrecision(double value)
{
    return NSNumber::numberWithFloat(static_cast<float>(value));
}

bool systemAtLeast11()
{
    return std::atoi(UIDevice::currentDevice()->systemVersion()->utf8().c_str()) >= 11;
}
} // namespace

void PGUI::JSWindow_setOption(NSArray* A)
{
    auto app = appContext();
    if (!app || !A || A->count() < 1)
        return;
    auto window = lookup(entry(A, 0).get());
    if (!window)
        return;
    auto styles = dictionaryAt(parameters(A).get(), 0);
    bool layoutChange = false;
    if (styles) {
        auto current = window->options();
        layoutChange = H5WebviewStyleDiff::diffWithOldSytles(styles.get(), current.get())->hasLayoutChange();
        window->setOptions(mergedStyles(current.get(), *styles).get());
    }
    auto parentID = window->parent();
    if (auto parent = lookup(parentID.get())) {
        bool replace = styles
            && (styles->objectForKey(g_qnd_string_position) || styles->objectForKey(g_qnd_string_dock));
        parent->setNViewSuperView(window, replace);
        if (layoutChange)
            parent->layoutChildren();
        return;
    }
    if (styles && hasAnyLayoutKey(*styles))
        window->NWindowShowSetOptionAnimationDestLayoutRect(app->appWindow()->contentView()->bounds());
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getOption(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    if (!window)
        return nullptr;
    auto fragment = JZStringHelpers::jz_JSONFragment(window->bulidJSOption().get());
    return NSData::dataWithText("(function(){return " + fragment.value_or("{}") + ";})();");
}

void PGUI::JSWindow_setSoftinputTemporary(NSArray* A)
{
    if (!A || A->count() < 1)
        return;
    if (auto window = lookup(entry(A, 0).get()))
        window->setSoftinputTemporary(dictionaryAt(parameters(A).get(), 0));
}

void PGUI::JSWindow_setContentVisible(NSArray* A)
{
    auto visible = rt::dynamicCast<NSNumber>(entry(parameters(A).get(), 0));
    auto window = visible ? lookup(entry(A, 0).get()) : nullptr;
    if (auto webview = window ? window->webview() : nullptr)
        webview->setHidden(!visible->boolValue());
}

void PGUI::JSWindow_getMetrics(NSArray* A)
{
    auto callbackId = textAt(parameters(A).get(), 0);
    auto window = lookup(entry(A, 0).get());
    if (!window || !callbackId)
        return;
    CGRect frame = window->frame();
    toSucessCallback(callbackId,
        NSDictionary::dictionary({ { nsstr("left"), NSNumber::numberWithDouble(frame.origin.x) },
            { nsstr("top"), NSNumber::numberWithDouble(frame.origin.y) },
            { nsstr("width"), NSNumber::numberWithDouble(frame.size.width) },
            { nsstr("height"), NSNumber::numberWithDouble(frame.size.height) } }));
}

UIEdgeInsets PGUI::getDeviceInsets(UIView* window, UIEdgeInsets device, CGRect webFrame)
{
    if (!window)
        return {};
    CGRect screen = UIScreen::mainScreen()->bounds();
    CGSize safe { screen.size.width - device.left - device.right,
        screen.size.height - device.top - device.bottom };
    // The safe view sits at (device.left, device.top) of the screen, which the root view fills.
    CGRect onScreen = window->convertRectToView(webFrame, nullptr);
    CGRect inSafe { { onScreen.origin.x - device.left, onScreen.origin.y - device.top }, onScreen.size };
    UIEdgeInsets insets;
    insets.top = inSafe.origin.y < 0 ? -inSafe.origin.y : 0;
    insets.left = inSafe.origin.x < 0 ? -inSafe.origin.x : 0;
    double bottom = inSafe.origin.y + inSafe.size.height - safe.height;
    double right = inSafe.origin.x + inSafe.size.width - safe.width;
    insets.bottom = bottom > 0 ? bottom : 0;
    insets.right = right > 0 ? right : 0;
    return insets;
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getSafeAreaInsets(NSArray* A)
{
    rt::Id windowID = entry(A, 0);
    auto window = windowID ? activeLookup(windowID.get()) : nullptr;
    auto caller = JSFrameContext();
    UIEdgeInsets device, own;
    // Interface state belongs to the main thread; a call from elsewhere reads it there.
    QNDCore::syncRunInMainThread([&] {
        auto core = QNDCore::Instance();
        if (core)
            core->updateSafeArea();
        long orientation = core
            ? core->statusBarOrientation()
            : static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation());
        UIEdgeInsets insets = core ? core->windowSafeAreaInsets() : UIScreen::mainScreen()->safeAreaInsets();
        bool notched = systemAtLeast11() && insets.bottom > 0;
        bool padUnderStatusBar = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad
            && caller && caller->isTitleNViewAppendStatusbarHeight();
        if (orientation == 1 || orientation == 2) {
            device = notched ? insets : UIEdgeInsets { 20, 0, 0, 0 };
        } else if (orientation == 3 || orientation == 4) {
            if (notched)
                device = padUnderStatusBar ? insets
                                           : UIEdgeInsets { 0, insets.left, insets.bottom, insets.right };
            else
                device = padUnderStatusBar ? UIEdgeInsets { 20, 0, 0, 0 } : UIEdgeInsets {};
        } else {
            return;
        }
        auto engine = window ? window->webEngine() : nullptr;
        if (engine)
            own = getDeviceInsets(window.get(), device, engine->jzWebFrame());
    });
    auto answer = NSDictionary::dictionary({ { nsstr("top"), singlePrecision(own.top) },
        { nsstr("left"), singlePrecision(own.left) }, { nsstr("bottom"), singlePrecision(own.bottom) },
        { nsstr("right"), singlePrecision(own.right) }, { nsstr("deviceTop"), singlePrecision(device.top) },
        { nsstr("deviceLeft"), singlePrecision(device.left) },
        { nsstr("deviceBottom"), singlePrecision(device.bottom) },
        { nsstr("deviceRight"), singlePrecision(device.right) } });
    return resultWithJSON(answer.get());
}

rt::Ref<NSData> PGUI::JSWindow_Sync_isFullScreen(NSArray*)
{
    bool hidden = false;
    QNDCore::syncRunInMainThread([&] { hidden = UIApplication::sharedApplication()->isStatusBarHidden(); });
    return resultWithBool(hidden);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_needTouchEvent(NSArray* A)
{
    if (auto window = lookup(entry(A, 0).get()))
        QNDCore::syncRunInMainThread([&] { window->needTouchEvent(); });
    return resultWithBool(false);
}

void PGUI::setInstantAppOptions(NSArray* A, rt::Ref<NSDictionary> QNDCoreAppFrame::*slot)
{
    auto app = appContext();
    if (!app || !app->isTidelet() || !A || A->count() < 1)
        return;
    auto window = textAt(A, 0) ? activeLookup(entry(A, 0).get()) : nullptr;
    if (!window)
        return;
    auto options = dictionaryAt(parameters(A).get(), 0);
    (*window).*slot = options ? rt::Ref<NSDictionary>(options->mutableCopy()) : nullptr;
}

rt::Ref<NSData> PGUI::instantAppOptions(NSArray* A, rt::Ref<NSDictionary> QNDCoreAppFrame::*slot)
{
    auto app = appContext();
    if (!app || !app->isTidelet() || !A || A->count() < 1)
        return resultWithNull();
    auto window = textAt(A, 0) ? activeLookup(entry(A, 0).get()) : nullptr;
    auto options = window ? (*window).*slot : nullptr;
    return options ? resultWithJSON(options.get()) : resultWithNull();
}

void PGUI::JSWindow_setFavoriteOptions(NSArray* A)
{
    setInstantAppOptions(A, &QNDCoreAppFrame::mFavoriteOptions);
}

void PGUI::JSWindow_setShareOptions(NSArray* A)
{
    setInstantAppOptions(A, &QNDCoreAppFrame::mShareOptions);
}

rt::Ref<NSData> PGUI::JSWindow_getFavoriteOptions(NSArray* A)
{
    return instantAppOptions(A, &QNDCoreAppFrame::mFavoriteOptions);
}

rt::Ref<NSData> PGUI::JSWindow_getShareOptions(NSArray* A)
{
    return instantAppOptions(A, &QNDCoreAppFrame::mShareOptions);
}
