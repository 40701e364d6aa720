// The window plug-in's display methods: show, hide, close and visibility, script animations and
// drags, and the window manager's delegate messages that end them.
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDPluginResult.h"
#include "platform/runtime/Message.h"
#include "shell/PGUI.h"

#include <cstdlib>
#include <string>

namespace {
using namespace pgui;

// A page gives durations in milliseconds; the window manager takes seconds.
double secondsOf(float milliseconds)
{
    return static_cast<double>(milliseconds) / 1000.0;
}

std::string textOr(const NSString* text, const char* fallback)
{
    return text ? text->utf8() : std::string(fallback);
}

// Group pages move with their group: the display methods leave them alone.
bool isGroupPage(const QNDCoreAppFrame& frame)
{
    return frame.belongTo() == QNDCoreBelongToGroup;
}
} // namespace

void PGUI::carryCapturedView(QNDCoreAppFrame& frame, NSDictionary* extras, bool unhide)
{
    auto view = getNativeViewInExtras(extras, nsstr("capture").get());
    if (!view)
        return;
    if (auto app = appContext())
        app->appWindow()->removeFormUIStrack(view);
    if (!view->superview())
        frame.appendFllowNView(view);
    if (unhide && view->isHidden())
        view->setHidden(false);
}

void PGUI::JSWindow_show(NSArray* A)
{
    auto app = appContext();
    auto frame = textAt(A, 0) ? lookup(entry(A, 0).get()) : nullptr;
    if (!app || !frame || isGroupPage(*frame))
        return;
    auto manager = app->appWindow();
    if (frame->superview() && frame->belongTo() == QNDCoreBelongToNone)
        frame->removeFromSuperview();

    std::string aniType;
    double duration = 0.3;
    rt::Ref<NSString> assignName;
    rt::Ref<NSString> callbackId;
    if (auto P = parameters(A)) {
        aniType = textOr(textAt(P.get(), 0).get(), "");
        rt::Id given = entry(P.get(), 1);
        if (auto number = rt::dynamicCast<NSNumber>(given))
            duration = secondsOf(number->floatValue());
        else if (auto text = rt::dynamicCast<NSString>(given))
            duration = secondsOf(std::strtof(text->utf8().c_str(), nullptr));
        else
            duration = frame->duration();
        assignName = textAt(P.get(), 2);
        if (P->count() >= 4)
            callbackId = textAt(P.get(), 3);
        if (auto extras = dictionaryAt(P.get(), 4))
            carryCapturedView(*frame, extras.get(), true);
    }
    auto assign = assignName ? manager->getFrameByName(assignName->utf8()) : nullptr;
    rt::Id context = callbackId;

    if (frame->superview() && !frame->isHidden()) {
        frame->removeFromSuperview();
        manager->showFrame(frame);
        if (!frame->delayShowFrame())
            animationDidEnd(nullptr, true, callbackId.get());
    } else {
        if (frame->superview())
            frame->removeFromSuperview();
        frame->setHidden(false);
        manager->showFrame(frame, aniType, duration, assign, nullptr, rt::Id(this), context);
    }
    frame->layer()->setNeedsDisplay();
}

void PGUI::JSWindow_showBehind(NSArray* A)
{
    auto app = appContext();
    auto frame = lookup(entry(A, 0).get());
    if (!app || !frame)
        return;
    auto manager = app->appWindow();
    if (frame->superview())
        manager->removeFrameFromParent(frame);
    auto behind = lookup(textAt(parameters(A).get(), 1).get());
    manager->showFrame(frame, g_qnd_string_none, 0, nullptr, behind, nullptr, nullptr);
}

void PGUI::hideOrClose(NSArray* A, bool close)
{
    auto app = appContext();
    if (!app || !A || A->count() != 2)
        return;
    auto frame = lookup(entry(A, 0).get());
    if (!frame || isGroupPage(*frame))
        return;
    std::string aniType;
    double duration = frame->duration();
    if (auto P = parameters(A)) {
        aniType = textOr(textAt(P.get(), 0).get(), "");
        if (auto number = rt::dynamicCast<NSNumber>(entry(P.get(), 1)))
            duration = secondsOf(number->floatValue());
        if (auto extras = dictionaryAt(P.get(), 2))
            carryCapturedView(*frame, extras.get(), false);
    }
    auto manager = app->appWindow();
    if (!close) {
        manager->hideFrame(frame, aniType, duration);
        return;
    }
    frame->setPreventLayout(true);
    if (auto engine = frame->webEngine())
        engine->setPreventLayout(true);
    manager->closeFrame(frame, aniType, duration);
}

void PGUI::JSWindow_hide(NSArray* A)
{
    hideOrClose(A, false);
}

void PGUI::JSWindow_close(NSArray* A)
{
    hideOrClose(A, true);
}

void PGUI::JSWindow_setVisible(NSArray* A)
{
    auto app = appContext();
    rt::Id windowID = entry(A, 0);
    if (!app || !windowID)
        return;
    auto visible = rt::dynamicCast<NSNumber>(entry(parameters(A).get(), 0));
    auto frame = lookup(windowID.get());
    // The window manager takes no missing window: a call for one changes nothing.
    if (frame)
        app->appWindow()->setFrameVisiable(frame, visible && visible->boolValue());
}

rt::Ref<NSData> PGUI::JSWindow_Sync_isVisible(NSArray* A)
{
    rt::Id windowID = entry(A, 0);
    if (!windowID)
        return resultWithNull();
    auto frame = lookup(windowID.get());
    if (!frame)
        return resultWithBool(false);
    bool visible = false;
    // View state belongs to the main thread; a call from elsewhere reads it there.
    QNDCore::syncRunInMainThread([&] {
        visible = frame->superview() && frame->belongTo() != QNDCoreBelongToNone && !frame->isHidden();
    });
    return resultWithBool(visible);
}

void PGUI::JSWindow_startAnimation(NSArray* A)
{
    auto app = appContext();
    if (!app)
        return;
    auto P = parameters(A);
    auto animation = dictionaryAt(P.get(), 0);
    auto follow = dictionaryAt(P.get(), 1);
    rt::Id context = textAt(P.get(), 3);
    app->appWindow()->animationWithWebview(animation.get(), follow.get(), rt::Id(this), context);
}

void PGUI::JSWindow_drag(NSArray* A)
{
    auto app = appContext();
    auto windowID = textAt(A, 0);
    if (!app || !windowID)
        return;
    auto P = parameters(A);
    app->appWindow()->dragWebview(windowID->utf8(), dictionaryAt(P.get(), 0).get(), textAt(P.get(), 1),
        textAt(P.get(), 2), textAt(P.get(), 3));
}

void PGUI::animationDidEnd(rt::Object*, bool, rt::Object* context)
{
    auto callbackId = rt::Ref<NSString>(dynamic_cast<NSString*>(context));
    if (!callbackId || callbackId->length() == 0)
        return;
    toCallback(callbackId, QNDPluginResult::resultWithStatus(PGCommandStatus::OK));
}

void PGUI::webViewAnimationDidEnd(NSString* windowID, NSString* uuid, bool, rt::Object* context)
{
    auto callbackId = rt::Ref<NSString>(dynamic_cast<NSString*>(context));
    if (!callbackId || callbackId->length() == 0)
        return;
    auto textOrEmpty = [](NSString* text) { return text ? rt::Id(text) : rt::Id(nsstr("")); };
    auto target = NSDictionary::dictionary({ { nsstr(g_qnd_string_uuid), textOrEmpty(uuid) } });
    toSucessCallback(callbackId,
        NSDictionary::dictionary(
            { { nsstr(g_qnd_string_id), textOrEmpty(windowID) }, { nsstr(g_qnd_string_target), target } }),
        KeepCallback::Yes);
}

void PGUI::drag_view(UIView* view, long action)
{
    if (!view)
        return;
    auto frame = rt::Ref<QNDCoreAppFrame>(dynamic_cast<QNDCoreAppFrame*>(view));
    if (!frame) {
        rt::SEL selector = rt::sel("drag_view:doAction:");
        if (rt::respondsTo(view, selector))
            rt::send(rt::Id(view), selector, rt::Id(view), action);
        return;
    }
    auto app = appContext();
    if (!app)
        return;
    auto manager = app->appWindow();
    switch (action) {
    case 2:
        frame->setHidden(false);
        frame->removeFromSuperview();
        manager->showFrame(frame);
        break;
    case 3:
        manager->hideFrame(frame, "", 0);
        break;
    case 4:
        manager->closeFrame(frame, "", 0);
        break;
    default:
        break;
    }
}
