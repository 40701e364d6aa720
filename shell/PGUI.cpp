#include "shell/PGUI.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreFeature.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <array>
#include <exception>
#include <optional>
#include <string>

namespace pgui {
rt::Object* heldEntry(const NSArray* array, size_t index)
{
    if (!array || index >= array->count())
        return nullptr;
    rt::Object* value = array->items()[index].get();
    return isNull(value) ? nullptr : value;
}

rt::Id entry(const NSArray* array, size_t index)
{
    return rt::Id(heldEntry(array, index));
}

rt::Ref<NSString> textAt(const NSArray* array, size_t index)
{
    return rt::Ref<NSString>(dynamic_cast<NSString*>(heldEntry(array, index)));
}

rt::Ref<NSArray> arrayAt(const NSArray* array, size_t index)
{
    return rt::Ref<NSArray>(dynamic_cast<NSArray*>(heldEntry(array, index)));
}

rt::Ref<NSDictionary> dictionaryAt(const NSArray* array, size_t index)
{
    return rt::Ref<NSDictionary>(dynamic_cast<NSDictionary*>(heldEntry(array, index)));
}

rt::Ref<NSArray> parameters(const NSArray* A)
{
    return arrayAt(A, 1);
}
} // namespace pgui

namespace {
using namespace pgui;

bool isWindowKind(const NSString& kind)
{
    const std::u16string& text = kind.utf16();
    return text == u"UI" || text == u"NWindow" || text == u"WebviewGroup";
}

// The selector a page's method name makes with this prefix, when one of that text exists: names
// come from pages and must never grow the selector table.
rt::SEL windowSelector(std::string_view prefix, const NSString* method)
{
    if (!method)
        return nullptr;
    // A page calls the same few methods over and over: the last selectors found are kept per thread,
    // so a repeated call neither writes the name out nor looks it up in the shared table. Only
    // selectors found are kept, since selectors are never removed and a missing one may come later.
    struct Found {
        std::string prefix;
        std::u16string name;
        rt::SEL selector { nullptr };
    };
    thread_local std::array<Found, 4> found;
    thread_local size_t next = 0;
    for (auto& entry : found) {
        if (entry.selector && entry.prefix == prefix && entry.name == method->utf16())
            return entry.selector;
    }
    rt::SEL selector = rt::existingSel(std::string(prefix) + method->utf8() + ":");
    if (selector) {
        found[next] = Found { std::string(prefix), method->utf16(), selector };
        next = (next + 1) % found.size();
    }
    return selector;
}

// Runs a call that a page aimed at a method of any shape; what it raised is logged and swallowed,
// since a page's bad call must never take the application down.
template <class Call> void guarded(const rt::Object& receiver, rt::SEL selector, Call&& call)
{
    std::string raised;
    try {
        call();
        return;
    } catch (const rt::Exception& e) {
        raised = e.name() + ": " + e.reason();
    } catch (const std::exception& e) {
        raised = e.what();
    }
    NSLog("PGUI: " + std::string(rt::classNameOf(&receiver)) + " " + std::string(rt::selName(selector))
        + " raised " + raised);
}

// Sends a one-argument selector and answers what it returned when that is an object.
rt::Id sendOne(rt::Object* receiver, rt::SEL selector, const rt::Id& argument)
{
    rt::Id answer;
    guarded(*receiver, selector, [&] {
        rt::Object* target = receiver;
        const rt::Method* method = rt::resolveMethod(target, selector);
        if (method->returnLayout().family == rt::encoding::Family::Object)
            answer = rt::send<rt::Id>(target, selector, argument);
        else if (method->returnLayout().family == rt::encoding::Family::Void)
            rt::send(target, selector, argument);
        else
            rt::raiseBadCall(target, selector, "answers no object");
    });
    return answer;
}
} // namespace

PGUI::~PGUI()
{
    QNDCoreAnimation::Instance()->unTrackDelegate(this);
    // Every notification the plug-in may have observed: the event map's, the URL-override and the
    // pull-to-refresh end.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_pWindowAppendView)
        m_pWindowAppendView->removeAllObjects();
    if (m_pRefeshCBTrack)
        m_pRefeshCBTrack->removeAllObjects();
}

namespace {
// Where a call goes: the plug-in's window method or a created view's method, with its one argument;
// nothing when the call reaches no method.
struct PGUIRoute final {
    rt::Object* receiver { nullptr };
    rt::SEL selector { nullptr };
    rt::Id argument;
};

std::optional<PGUIRoute> routeOf(PGUI& plugin, const NSArray* arguments, PGCallKind callKind,
    const rt::Ref<NSMutableDictionary>& createdViews)
{
    // Read as the arguments hold them: every call of a page passes here.
    auto* kind = dynamic_cast<const NSString*>(heldEntry(arguments, 0));
    auto* name = dynamic_cast<const NSString*>(heldEntry(arguments, 1));
    if (!kind || !name)
        return std::nullopt;
    if (isWindowKind(*kind)) {
        rt::SEL selector
            = windowSelector(callKind == PGCallKind::Sync ? "JSWindow_Sync_" : "JSWindow_", name);
        if (!selector || !plugin.respondsToScriptSelector(selector))
            return std::nullopt;
        return PGUIRoute { &plugin, selector, arrayAt(arguments, 2) };
    }
    // Created views take no synchronous calls.
    if (callKind == PGCallKind::Sync)
        return std::nullopt;
    // A call on a created view: [view uuid, argument].
    auto call = arrayAt(arguments, 2);
    rt::Id uuid = entry(call.get(), 0);
    rt::Id view = uuid && createdViews ? createdViews->objectForKey(uuid.get()) : nullptr;
    rt::SEL selector = windowSelector("", name);
    if (!view || !selector || !rt::respondsTo(view, selector))
        return std::nullopt;
    return PGUIRoute { view.get(), selector, entry(call.get(), 1) };
}
} // namespace

namespace {
// The window methods that take a callback id, and what each needs before it can do anything: where
// the callback id stands in P, and the argument that names what the call is about (the window id
// A[0], or one of P's), a text or an object.
struct PGUICallbackCall final {
    std::u16string_view name;
    size_t callbackIndex;
    std::optional<size_t> namingInP; // nothing: A[0], the window id
    const char* namingName;
    bool namingIsObject { false };
};
constexpr PGUICallbackCall kCallbackCalls[] = {
    { u"NWindow", 2, {}, "the new window's id" },
    { u"createGroup", 2, {}, "the group id" },
    { u"show", 3, {}, "the window id" },
    { u"canBack", 0, {}, "the window id" },
    { u"canForward", 0, {}, "the window id" },
    { u"getMetrics", 0, {}, "the window id" },
    { u"overrideUrlLoading", 1, {}, "the window id" },
    { u"setPullToRefresh", 1, {}, "the window id" },
    { u"drag", 3, {}, "the window id" },
    { u"checkRenderedContent", 1, 0, "the window id (P[0])" },
    { u"createView", 3, 1, "the view's uuid (P[1])" },
    { u"startAnimation", 3, 0, "the animation (P[0])", true },
};
} // namespace

bool PGUI::answeredBadWindowCall(const PGMethod& method)
{
    const NSArray* arguments = method.arguments().get();
    auto name = textAt(arguments, 1);
    const PGUICallbackCall* found = nullptr;
    for (const auto& call : kCallbackCalls) {
        if (name && name->utf16() == call.name)
            found = &call;
    }
    if (!found)
        return false;
    std::string call = "UI." + name->utf8();
    auto A = arrayAt(arguments, 2);
    auto P = parameters(A.get());
    // Without P a window may still be opened (NWindow); only a callback id that stands in A is owed
    // an answer.
    if (!P) {
        if (!pageCallbackIdAmong(A.get()))
            return false;
        answerBadArgument(call, A.get(), nullptr, -99, "the parameters P (A[1]) are missing or not an array");
        return true;
    }
    if (answerLeftOutArgument(call, P.get(), found->callbackIndex, -99))
        return true;
    const NSArray* holder = found->namingInP ? P.get() : A.get();
    size_t at = found->namingInP.value_or(0);
    if (found->namingIsObject ? !dictionaryAt(holder, at) : !textAt(holder, at)) {
        answerBadArgument(call, P.get(), entry(P.get(), found->callbackIndex), -99,
            std::string(found->namingName) + " is missing or not "
                + (found->namingIsObject ? "an object" : "a text"));
        return true;
    }
    return false;
}

bool PGUI::execMethod(const rt::Ref<PGMethod>& method)
{
    if (!method)
        return false;
    auto route = routeOf(*this, method->arguments().get(), PGCallKind::Async, m_pWindowAppendView);
    if (!route)
        return false;
    if (route->receiver == this && answeredBadWindowCall(*method))
        return true;
    sendOne(route->receiver, route->selector, route->argument);
    return true;
}

rt::Ref<NSData> PGUI::syncExecMethod(const rt::Ref<PGMethod>& method)
{
    if (!method)
        return nullptr;
    auto route = routeOf(*this, method->arguments().get(), PGCallKind::Sync, m_pWindowAppendView);
    if (!route)
        return nullptr;
    return rt::dynamicCast<NSData>(sendOne(route->receiver, route->selector, route->argument));
}

bool PGUI::reachesMethod(const PGMethod& method, PGCallKind kind)
{
    return routeOf(*this, method.arguments().get(), kind, m_pWindowAppendView).has_value();
}

std::string PGUI::missedCallAdvice(const PGMethod& method, PGCallKind)
{
    // The method the page meant: the one it named in [kind, method, A], else the message's own name
    // (exec puts a callback id where the kind belongs).
    const NSArray* arguments = method.arguments().get();
    auto kind = textAt(arguments, 0);
    auto name = kind && isWindowKind(*kind) ? textAt(arguments, 1) : nullptr;
    if (!name)
        name = method.methodName();
    if (!name)
        return {};
    auto has = [&](std::string_view prefix) {
        rt::SEL selector = windowSelector(prefix, name.get());
        return selector && rt::respondsTo(this, selector);
    };
    bool async = has("JSWindow_");
    bool sync = has("JSWindow_Sync_");
    if (!async && !sync)
        return {};
    std::string feature = method.feature() ? method.feature()->utf8() : std::string("UI");
    std::string quoted = "'" + name->utf8() + "'";
    std::string advice = "window methods take [kind, method, A]: call vorn.bridge."
        + std::string(sync ? "execSync" : "send") + "('" + feature + "', " + quoted + ", ['UI', " + quoted
        + ", A])";
    if (async && sync)
        advice += " (or send, for the asynchronous one)";
    return advice;
}

rt::Ref<NSData> PGUI::NViewsyncExecMethod(PGMethod* method)
{
    if (!method)
        return nullptr;
    auto selectorText = textAt(method->arguments().get(), 2);
    rt::SEL selector = selectorText ? rt::existingSel(selectorText->utf8()) : nullptr;
    if (!selector || !rt::respondsTo(this, selector))
        return nullptr;
    return rt::dynamicCast<NSData>(sendOne(this, selector, entry(method->arguments().get(), 3)));
}

void PGUI::onAppFrameWillClose(QNDCoreAppFrame*)
{
    // The window model keeps no show delegates of its own: a closing frame's plug-in only lets go
    // of its frame and application, so later calls find nothing to act on.
    setJSFrameContext(nullptr);
    setAppContext(nullptr);
}

rt::Ref<NSString> PGUI::getViewInstance(NSString* typeName)
{
    if (!typeName || typeName->length() == 0)
        return nullptr;
    auto app = appContext();
    auto info = app ? app->featureList()->getPuginInfo("UI") : nullptr;
    if (!info || !info->extends)
        return nullptr;
    return rt::dynamicCast<NSString>(info->extends->objectForKey(typeName));
}

rt::Ref<NSDictionary> PGUI::warp(rt::Object* windowID, rt::Object* name, rt::Object* extras) const
{
    return descriptor(windowID, name, extras);
}

rt::Ref<NSDictionary> PGUI::descriptor(rt::Object* windowID, rt::Object* name, rt::Object* extras)
{
    if (!windowID)
        return NSDictionary::dictionary({});
    auto* extrasDictionary = dynamic_cast<NSDictionary*>(extras);
    return NSDictionary::dictionary(
        { { nsstr("uuid"), rt::Id(windowID) }, { nsstr("id"), name ? rt::Id(name) : rt::Id(NSNull::null()) },
            { nsstr(g_qnd_string_extras),
                extrasDictionary ? rt::Id(extrasDictionary) : rt::Id(NSDictionary::dictionary({})) } });
}

rt::Ref<QNDNView> PGUI::getNativeView(NSString* identity)
{
    auto app = appContext();
    auto provider = app ? app->feature()->getPluginObjFromName("NativeObj") : nullptr;
    rt::SEL byID = rt::sel("__getNativeViewById:");
    if (!provider || !rt::respondsTo(provider, byID))
        return nullptr;
    rt::Ref<NSString> key(identity);
    auto view = rt::dynamicCast<QNDNView>(sendOne(provider.get(), byID, key));
    rt::SEL byJSID = rt::sel("__getNativeViewByJSId:");
    if (!view && rt::respondsTo(provider, byJSID))
        view = rt::dynamicCast<QNDNView>(sendOne(provider.get(), byJSID, key));
    return view;
}

rt::Ref<QNDNView> PGUI::getNativeViewInExtras(NSDictionary* extras, NSString* key)
{
    if (!extras || !key)
        return nullptr;
    auto inner = rt::dynamicCast<NSDictionary>(extras->objectForKey(key));
    auto uuid = inner ? rt::dynamicCast<NSString>(inner->objectForKey("__uuid__")) : nullptr;
    return uuid ? getNativeView(uuid.get()) : nullptr;
}

const rt::Ref<NSMutableDictionary>& PGUI::windowAppendViews()
{
    if (!m_pWindowAppendView)
        m_pWindowAppendView = NSMutableDictionary::dictionary();
    return m_pWindowAppendView;
}

void PGUI::JSWindow_createView(NSArray* A)
{
    if (!A || A->count() < 2)
        return;
    auto P = parameters(A);
    auto typeName = textAt(P.get(), 0);
    rt::Id uuid = entry(P.get(), 1);
    auto options = dictionaryAt(P.get(), 2);
    rt::Id callbackId = entry(P.get(), 3);
    auto className = getViewInstance(typeName.get());
    if (!className || className->length() == 0)
        return;
    rt::Class* cls = rt::classFromString(className->utf8());
    // Only a native view can be registered; and without a uuid there is nothing to register it under.
    if (!cls || !cls->isSubclassOf(QNDNView::staticClass()) || !uuid)
        return;
    auto view = rt::dynamicCast<QNDNView>(cls->alloc());
    if (!view)
        return;
    view->initWithOptions(options.get());
    view->setJSContext(rt::Id(this));
    windowAppendViews()->setObject(view, uuid);
    if (options)
        view->setViewName(rt::dynamicCast<NSString>(options->objectForKey("id")));
    view->setViewUUID(rt::dynamicCast<NSString>(uuid));
    view->setJsCallbackId(rt::dynamicCast<NSString>(callbackId));
    view->setIdentity(typeName);
}

bool PGUI::belongsToOurApplication(const QNDCoreAppFrame* frame) const
{
    auto app = appContext();
    return frame && app && frame->appContext() == app;
}

rt::Ref<QNDCoreAppFrame> PGUI::lookup(rt::Object* windowID) const
{
    auto* id = dynamic_cast<NSString*>(windowID);
    auto app = appContext();
    return id && app ? app->appWindow()->getFrameByIDWithOutClosing(*id) : nullptr;
}

RT_IMPLEMENT(PGUI)
{
    cls.protocol("QNDCoreAnimationDelegate");
    cls.property<&PGUI::addJsBackKeyHandleAfterLoad, &PGUI::setAddJsBackKeyHandleAfterLoad>(
        "addJsBackKeyHandleAfterLoad");
    // The dispatch and what the other window methods share.
    cls.method<&PGUI::NViewsyncExecMethod>("NViewsyncExecMethod:");
    cls.method<&PGUI::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGUI::getViewInstance>("getViewInstance:");
    cls.method<&PGUI::warp>("warp:withName:withParam:");
    cls.method<&PGUI::getNativeView>("__getNativeView:");
    cls.method<&PGUI::getNativeViewInExtras>("getNativeViewInExtras:forKey:");
    cls.method<&PGUI::JSWindow_createView>("JSWindow_createView:");
    // Creation, groups and lookups.
    cls.method<&PGUI::createWindow>("__JSWindow_NWindow:withImmediatelyLoad:");
    cls.method<&PGUI::JSWindow_NWindow>("JSWindow_NWindow:");
    cls.method<&PGUI::JSWindow_createGroup>("JSWindow_createGroup:");
    cls.method<&PGUI::JSWindow_setSelectIndex>("JSWindow_setSelectIndex:");
    cls.method<&PGUI::JSWindow_Sync_enumWindow>("JSWindow_Sync_enumWindow:");
    cls.method<&PGUI::JSWindow_Sync_getTopWebview>("JSWindow_Sync_getTopWebview:");
    cls.method<&PGUI::JSWindow_Sync_getLaunchWebview>("JSWindow_Sync_getLaunchWebview:");
    cls.method<&PGUI::JSWindow_Sync_getSecondWebview>("JSWindow_Sync_getSecondWebview:");
    cls.method<&PGUI::JSWindow_Sync_currentWebview>("JSWindow_Sync_currentWebview:");
    cls.method<&PGUI::JSWindow_Sync_getSelfWindow>("JSWindow_Sync_getSelfWindow:");
    cls.method<&PGUI::JSWindow_Sync_getDisplayWebview>("JSWindow_Sync_getDisplayWebview:");
    cls.method<&PGUI::JSWindow_Sync_findWindowByName>("JSWindow_Sync_findWindowByName:");
    cls.method<&PGUI::JSWindow_Sync_opener>("JSWindow_Sync_opener:");
    cls.method<&PGUI::JSWindow_Sync_opened>("JSWindow_Sync_opened:");
    cls.method<&PGUI::JSWindow_Sync_parent>("JSWindow_Sync_parent:");
    cls.method<&PGUI::JSWindow_Sync_children>("JSWindow_Sync_children:");
    // Events and the back key; every event's handler is the one member, which reads the note's name.
    cls.method<&PGUI::JSWindow_addEventListener>("JSWindow_addEventListener:");
    cls.method<&PGUI::JSWindow_removeEventLisenter>("JSWindow_removeEventLisenter:");
    cls.method<&PGUI::JSWindow_setcallbackid>("JSWindow_setcallbackid:");
    for (size_t i = 0; i < PGUI::kEventCount; ++i) {
        cls.method<&PGUI::handleWebviewEvent>(
            std::string("handleWebviewEvent_") + PGUI::eventName(static_cast<PGUI::Event>(i)) + ":");
    }
    cls.method<&PGUI::canHandleKeyEvent>("canHandleKeyEvent:");
    cls.method<&PGUI::handleKeyEvent>("handleKeyEvent:withArgs:");
    cls.method<&PGUI::handleWebviewLoaded>("handleWebviewLoaded");
    cls.method<&PGUI::addKeyJsListenerCount>("addKeyJsListenerCount:");
    cls.method<&PGUI::resetJsListenerCount>("resetJsListenerCount:");
    cls.method<&PGUI::removeKeyJsListenerCount>("removeKeyJsListenerCount:");
    // Display, animation and drag; the window manager's delegate messages.
    cls.method<&PGUI::JSWindow_show>("JSWindow_show:");
    cls.method<&PGUI::JSWindow_showBehind>("JSWindow_showBehind:");
    cls.method<&PGUI::JSWindow_hide>("JSWindow_hide:");
    cls.method<&PGUI::JSWindow_close>("JSWindow_close:");
    cls.method<&PGUI::JSWindow_setVisible>("JSWindow_setVisible:");
    cls.method<&PGUI::JSWindow_startAnimation>("JSWindow_startAnimation:");
    cls.method<&PGUI::JSWindow_drag>("JSWindow_drag:");
    cls.method<&PGUI::JSWindow_Sync_isVisible>("JSWindow_Sync_isVisible:");
    cls.method<&PGUI::animationDidEnd>("animationDidEnd:finished:context:");
    cls.method<&PGUI::webViewAnimationDidEnd>("webViewAnimationDidEnd:viewUUID:finished:context:");
    cls.method<&PGUI::drag_view>("drag_view:doAction:");
    // Page content, navigation and scripts.
    cls.method<&PGUI::JSWindow_load>("JSWindow_load:");
    cls.method<&PGUI::JSWindow_loadData>("JSWindow_loadData:");
    cls.method<&PGUI::JSWindow_reload>("JSWindow_reload:");
    cls.method<&PGUI::JSWindow_stop>("JSWindow_stop:");
    cls.method<&PGUI::JSWindow_back>("JSWindow_back:");
    cls.method<&PGUI::JSWindow_forward>("JSWindow_forward:");
    cls.method<&PGUI::JSWindow_canBack>("JSWindow_canBack:");
    cls.method<&PGUI::JSWindow_canForward>("JSWindow_canForward:");
    cls.method<&PGUI::JSWindow_clear>("JSWindow_clear:");
    cls.method<&PGUI::JSWindow_setCssText>("JSWindow_setCssText:");
    cls.method<&PGUI::JSWindow_setCssFile>("JSWindow_setCssFile:");
    cls.method<&PGUI::JSWindow_appendPreloadJsFile>("JSWindow_appendPreloadJsFile:");
    cls.method<&PGUI::JSWindow_setPreloadJsFile>("JSWindow_setPreloadJsFile:");
    cls.method<&PGUI::JSWindow_evalJS>("JSWindow_evalJS:");
    cls.method<&PGUI::JSWindow_test>("JSWindow_test:");
    cls.method<&PGUI::JSWindow_postMessageToKivNView>("JSWindow_postMessageToKivNView:");
    cls.method<&PGUI::JSWindow_overrideUrlLoading>("JSWindow_overrideUrlLoading:");
    cls.method<&PGUI::JSWindow_overrideResourceRequest>("JSWindow_overrideResourceRequest:");
    cls.method<&PGUI::JSWindow_checkRenderedContent>("JSWindow_checkRenderedContent:");
    cls.method<&PGUI::handleOverrideUrlLoading>("handleOverrideUrlLoading:");
    cls.method<&PGUI::JSWindow_Sync_evalJSSync>("JSWindow_Sync_evalJSSync:");
    cls.method<&PGUI::JSWindow_Sync_getUrl>("JSWindow_Sync_getUrl:");
    cls.method<&PGUI::JSWindow_Sync_getTitle>("JSWindow_Sync_getTitle:");
    cls.method<&PGUI::JSWindow_Sync___callNativeModuleSync>("JSWindow_Sync___callNativeModuleSync:");
    // Child views.
    cls.method<&PGUI::JSWindow_append>("JSWindow_append:");
    cls.method<&PGUI::JSWindow_remove>("JSWindow_remove:");
    cls.method<&PGUI::JSWindow_removeNativeView>("JSWindow_removeNativeView:");
    cls.method<&PGUI::JSWindow_removeFromParent>("JSWindow_removeFromParent:");
    cls.method<&PGUI::JSWindow_appendNativeView>("JSWindow_appendNativeView:");
    cls.method<&PGUI::JSWindow_updateSubNViews>("JSWindow_updateSubNViews:");
    cls.method<&PGUI::JSWindow_findViewById>("JSWindow_findViewById:");
    cls.method<&PGUI::JSWindow_Sync_getSubNViews>("JSWindow_Sync_getSubNViews:");
    // Style, geometry and options.
    cls.method<&PGUI::JSWindow_setOption>("JSWindow_setOption:");
    cls.method<&PGUI::JSWindow_setSoftinputTemporary>("JSWindow_setSoftinputTemporary:");
    cls.method<&PGUI::JSWindow_setContentVisible>("JSWindow_setContentVisible:");
    cls.method<&PGUI::JSWindow_getMetrics>("JSWindow_getMetrics:");
    cls.method<&PGUI::JSWindow_setFavoriteOptions>("JSWindow_setFavoriteOptions:");
    cls.method<&PGUI::JSWindow_setShareOptions>("JSWindow_setShareOptions:");
    cls.method<&PGUI::JSWindow_getFavoriteOptions>("JSWindow_getFavoriteOptions:");
    cls.method<&PGUI::JSWindow_getShareOptions>("JSWindow_getShareOptions:");
    cls.method<&PGUI::JSWindow_Sync_getOption>("JSWindow_Sync_getOption:");
    cls.method<&PGUI::JSWindow_Sync_getSafeAreaInsets>("JSWindow_Sync_getSafeAreaInsets:");
    cls.method<&PGUI::JSWindow_Sync_isFullScreen>("JSWindow_Sync_isFullScreen:");
    cls.method<&PGUI::JSWindow_Sync_needTouchEvent>("JSWindow_Sync_needTouchEvent:");
    cls.classMethod<&PGUI::getDeviceInsets>("getDeviceInsets:p:w:");
    // Title bar, pull-to-refresh and bounce.
    cls.method<&PGUI::titleNViewButtonCom>("titleNViewButtonCom:str:");
    cls.method<&PGUI::JSWindow_setTitleNViewButtonBadge>("JSWindow_setTitleNViewButtonBadge:");
    cls.method<&PGUI::JSWindow_removeTitleNViewButtonBadge>("JSWindow_removeTitleNViewButtonBadge:");
    cls.method<&PGUI::JSWindow_showTitleNViewButtonRedDot>("JSWindow_showTitleNViewButtonRedDot:");
    cls.method<&PGUI::JSWindow_hideTitleNViewButtonRedDot>("JSWindow_hideTitleNViewButtonRedDot:");
    cls.method<&PGUI::JSWindow_setTitleNViewButtonStyle>("JSWindow_setTitleNViewButtonStyle:");
    cls.method<&PGUI::JSWindow_setTitleNViewSearchInputFocus>("JSWindow_setTitleNViewSearchInputFocus:");
    cls.method<&PGUI::JSWindow_setTitleNViewSearchInputText>("JSWindow_setTitleNViewSearchInputText:");
    cls.method<&PGUI::JSWindow_setBounce>("JSWindow_setBounce:");
    cls.method<&PGUI::JSWindow_resetBounce>("JSWindow_resetBounce:");
    cls.method<&PGUI::JSWindow_beginPullToRefresh>("JSWindow_beginPullToRefresh:");
    cls.method<&PGUI::JSWindow_endPullToRefresh>("JSWindow_endPullToRefresh:");
    cls.method<&PGUI::JSWindow_setPullToRefresh>("JSWindow_setPullToRefresh:");
    cls.method<&PGUI::JSWindow_Sync_getTitleNViewSearchInputText>(
        "JSWindow_Sync_getTitleNViewSearchInputText:");
    cls.method<&PGUI::JSWindowRefreshEnd>("JSWindowRefreshEnd:");
}
