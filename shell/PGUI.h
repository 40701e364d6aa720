// The window plug-in (feature "UI"): pages create, find, group and listen to web-view windows and
// call the native views they created. Every call arrives as [kind, method, A]: for the window kinds
// "UI", "NWindow" and "WebviewGroup" the plug-in calls its own method "JSWindow_<method>:" (or
// "JSWindow_Sync_<method>:" for a synchronous call) with the argument array A, by convention
// [window id, [parameters...]]; for any other kind, the view that createView registered under
// A[0] gets "<method>:" with A[1] alone.
//
// The script methods are spread over one file per area (PGUIWindows.cpp: creation, groups and
// lookups; PGUIEvents.cpp: events and the back key); each is bound by its selector text in the
// one table in PGUI.cpp. Entries of the wrong type count as absent; a short A reads as missing
// entries.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDNView.h"

#include <cstddef>

class PGUI final : public PGPlugin {
    RT_CLASS(PGUI, PGPlugin)
public:
    PGUI() = default;
    ~PGUI() override;

    // The events a page may listen to, in the order of the event map (PGUIEvents.cpp).
    enum class Event : size_t {
        Close,
        Loaded,
        TitleUpdate,
        Loading,
        Failed,
        Show,
        Hide,
        PopGesture,
        MaskClick,
        Recovery,
        SlideBounce,
        Selectchanged,
        Rendered,
        Resize,
        Rendering,
        ProgressChanged,
        PullToRefresh,
        SearchInputChanged,
        SearchInputConfirmed,
        SearchInputClicked,
        SearchInputFocusChanged,
    };
    static constexpr size_t kEventCount = 21;

    // The dispatch: the kind chooses between the window methods and a created view.
    bool execMethod(const rt::Ref<PGMethod>&) override;
    rt::Ref<NSData> syncExecMethod(const rt::Ref<PGMethod>&) override;
    bool reachesMethod(const PGMethod&, PGCallKind) override;
    // How to call the window method the call names, when it names one the call did not reach.
    std::string missedCallAdvice(const PGMethod&, PGCallKind) override;
    // arguments[2] is a whole selector of this plug-in and arguments[3] its one argument.
    rt::Ref<NSData> NViewsyncExecMethod(PGMethod*);
    void onAppFrameWillClose(QNDCoreAppFrame*);

    // The class name the "UI" feature's "extends" dictionary gives a view type; nothing for an
    // empty type or a feature without information.
    rt::Ref<NSString> getViewInstance(NSString* typeName);
    // The window descriptor {"uuid", "id", extras}; empty without a window id.
    rt::Ref<NSDictionary> warp(rt::Object* windowID, rt::Object* name, rt::Object* extras) const;
    static rt::Ref<NSDictionary> descriptor(rt::Object* windowID, rt::Object* name, rt::Object* extras);
    // The native view the drawing-view plug-in ("NativeObj") has under an id or a script id.
    rt::Ref<QNDNView> getNativeView(NSString* identity);
    // The native view named by extras[key]["__uuid__"].
    rt::Ref<QNDNView> getNativeViewInExtras(NSDictionary* extras, NSString* key);
    void JSWindow_createView(NSArray* A);
    const rt::Ref<NSMutableDictionary>& windowAppendViews();

    // Creation, groups and lookups (PGUIWindows.cpp).
    // A new window as NWindow's A describes it; nothing when A has fewer than two entries.
    rt::Ref<QNDCoreAppFrame> createWindow(NSArray* A, bool immediatelyLoad);
    void JSWindow_NWindow(NSArray* A);
    void JSWindow_createGroup(NSArray* A);
    void JSWindow_setSelectIndex(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_enumWindow(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getTopWebview(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getLaunchWebview(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getSecondWebview(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_currentWebview(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getSelfWindow(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getDisplayWebview(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_findWindowByName(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_opener(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_opened(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_parent(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_children(NSArray* A);

    // Events and the back key (PGUIEvents.cpp).
    void JSWindow_addEventListener(NSArray* A);
    void JSWindow_removeEventLisenter(NSArray* A);
    void JSWindow_setcallbackid(NSArray* A);
    // The handler of every event ("handleWebviewEvent_<event>:"); the note's name says which.
    void handleWebviewEvent(NSNotification*);
    bool canHandleKeyEvent(NSString* eventName);
    bool handleKeyEvent(long keyType, rt::Object* args);
    void handleWebviewLoaded();
    void addKeyJsListenerCount(NSString* eventName);
    void resetJsListenerCount(NSString* eventName);
    void removeKeyJsListenerCount(NSString* eventName);
    // The event name of each event, which is also its handler's suffix.
    static const char* eventName(Event);

    // Display, animation and drag (PGUIDisplay.cpp).
    void JSWindow_show(NSArray* A);
    void JSWindow_showBehind(NSArray* A);
    void JSWindow_hide(NSArray* A);
    void JSWindow_close(NSArray* A);
    void JSWindow_setVisible(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_isVisible(NSArray* A);
    void JSWindow_startAnimation(NSArray* A);
    void JSWindow_drag(NSArray* A);
    // Delegate messages of the window manager's animations and drags.
    void animationDidEnd(rt::Object* animation, bool finished, rt::Object* context);
    void webViewAnimationDidEnd(NSString* windowID, NSString* uuid, bool finished, rt::Object* context);
    void drag_view(UIView* view, long action);

    // Page content, navigation and scripts (PGUIContent.cpp).
    void JSWindow_load(NSArray* A);
    void JSWindow_loadData(NSArray* A);
    void JSWindow_reload(NSArray* A);
    void JSWindow_stop(NSArray* A);
    void JSWindow_back(NSArray* A);
    void JSWindow_forward(NSArray* A);
    void JSWindow_canBack(NSArray* A);
    void JSWindow_canForward(NSArray* A);
    void JSWindow_clear(NSArray* A);
    void JSWindow_setCssText(NSArray* A);
    void JSWindow_setCssFile(NSArray* A);
    void JSWindow_appendPreloadJsFile(NSArray* A);
    void JSWindow_setPreloadJsFile(NSArray* A);
    void JSWindow_evalJS(NSArray* A);
    void JSWindow_test(NSArray* A);
    void JSWindow_postMessageToKivNView(NSArray* A);
    void JSWindow_overrideUrlLoading(NSArray* A);
    void JSWindow_overrideResourceRequest(NSArray* A);
    void JSWindow_checkRenderedContent(NSArray* A);
    void handleOverrideUrlLoading(NSNotification*);
    rt::Ref<NSData> JSWindow_Sync_evalJSSync(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getUrl(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getTitle(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync___callNativeModuleSync(NSArray* A);
    // How long evalJSSync waits for the page (on dsp::Clock).
    static constexpr long kEvalJSSyncTimeoutSeconds = 20;

    // Child views (PGUIChildren.cpp).
    void JSWindow_append(NSArray* A);
    void JSWindow_remove(NSArray* A);
    void JSWindow_removeNativeView(NSArray* A);
    void JSWindow_removeFromParent(NSArray* A);
    void JSWindow_appendNativeView(NSArray* A);
    void JSWindow_updateSubNViews(NSArray* A);
    rt::Ref<NSData> JSWindow_findViewById(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getSubNViews(NSArray* A);

    // Style, geometry and options (PGUIStyle.cpp).
    void JSWindow_setOption(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getOption(NSArray* A);
    void JSWindow_setSoftinputTemporary(NSArray* A);
    void JSWindow_setContentVisible(NSArray* A);
    void JSWindow_getMetrics(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getSafeAreaInsets(NSArray* A);
    // The insets by which `webFrame` (in the window's coordinates) reaches beyond the safe area
    // that the device insets leave on the main screen.
    static UIEdgeInsets getDeviceInsets(UIView* window, UIEdgeInsets device, CGRect webFrame);
    rt::Ref<NSData> JSWindow_Sync_isFullScreen(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_needTouchEvent(NSArray* A);
    void JSWindow_setFavoriteOptions(NSArray* A);
    void JSWindow_setShareOptions(NSArray* A);
    rt::Ref<NSData> JSWindow_getFavoriteOptions(NSArray* A);
    rt::Ref<NSData> JSWindow_getShareOptions(NSArray* A);

    // Title bar, pull-to-refresh and bounce (PGUITitleBar.cpp).
    enum class TitleButtonOp : long { SetBadge = 1, RemoveBadge, ShowRedDot, HideRedDot, SetStyle };
    void titleNViewButtonCom(NSArray* A, long code);
    void JSWindow_setTitleNViewButtonBadge(NSArray* A);
    void JSWindow_removeTitleNViewButtonBadge(NSArray* A);
    void JSWindow_showTitleNViewButtonRedDot(NSArray* A);
    void JSWindow_hideTitleNViewButtonRedDot(NSArray* A);
    void JSWindow_setTitleNViewButtonStyle(NSArray* A);
    void JSWindow_setTitleNViewSearchInputFocus(NSArray* A);
    void JSWindow_setTitleNViewSearchInputText(NSArray* A);
    rt::Ref<NSData> JSWindow_Sync_getTitleNViewSearchInputText(NSArray* A);
    void JSWindow_setBounce(NSArray* A);
    void JSWindow_resetBounce(NSArray* A);
    void JSWindow_beginPullToRefresh(NSArray* A);
    void JSWindow_endPullToRefresh(NSArray* A);
    void JSWindow_setPullToRefresh(NSArray* A);
    void JSWindowRefreshEnd(NSNotification*);
    const rt::Ref<NSMutableDictionary>& refreshCallbacks() const { return m_pRefeshCBTrack; }
    const rt::Ref<NSMutableDictionary>& overrideUrlListeners() const { return m_overrideUrlListeners; }

    bool addJsBackKeyHandleAfterLoad() const { return m_addJsBackKeyHandleAfterLoad; }
    void setAddJsBackKeyHandleAfterLoad(bool pending) { m_addJsBackKeyHandleAfterLoad = pending; }
    // Listening frame's tables, for tests: event name → window ids; key event → count.
    const rt::Ref<NSMutableDictionary>& eventListeners() const { return m_eventListeners; }
    const rt::Ref<NSMutableDictionary>& keyEventCallback() const { return m_keyEventCallback; }

private:
    // A window call with a callback id whose arguments cannot name what it is about: answered with
    // its failure (or named on standard error) here, true then.
    bool answeredBadWindowCall(const PGMethod&);
    // The common delivery: {evt, args} to each listener entry of the frame the note is about.
    using ArgsBuilder = rt::Id (*)(PGUI&, QNDCoreAppFrame&, NSNotification&);
    void handleNotification(NSNotification*, Event, ArgsBuilder);
    void deliverProgress(NSNotification*);
    void deliverSelectchanged(NSNotification*);
    void titleNViewSearchInputClickedAndChangedAndConfirmed(NSNotification*, Event);
    // The callback id `frame` holds for the listening frame, and the answer sent there.
    void answerEvent(QNDCoreAppFrame* frame, const rt::Ref<NSString>& key, Event, rt::Id args);
    rt::Ref<NSMutableArray> listenersOf(Event) const;
    bool belongsToOurApplication(const QNDCoreAppFrame*) const;
    rt::Ref<QNDCoreAppFrame> lookup(rt::Object* windowID) const;
    // The active lookup: closing windows are not found.
    rt::Ref<QNDCoreAppFrame> activeLookup(rt::Object* windowID) const;
    // Takes the native view named by extras["capture"] out of the window manager's keeping and
    // lets the window carry it through its animation.
    void carryCapturedView(QNDCoreAppFrame& frame, NSDictionary* extras, bool unhide);
    void hideOrClose(NSArray* A, bool close);
    // The window postMessageToKivNView and __callNativeModuleSync aim at.
    rt::Ref<QNDCoreAppFrame> messageTarget(NSString* name) const;
    void setInstantAppOptions(NSArray* A, rt::Ref<NSDictionary> QNDCoreAppFrame::*slot);
    rt::Ref<NSData> instantAppOptions(NSArray* A, rt::Ref<NSDictionary> QNDCoreAppFrame::*slot);

    rt::Ref<NSMutableDictionary> m_eventListeners;
    rt::Ref<NSMutableDictionary> m_keyEventCallback;
    rt::Ref<NSMutableDictionary> m_pWindowAppendView;
    rt::Ref<NSMutableDictionary> m_pRefeshCBTrack;
    rt::Ref<NSMutableDictionary> m_overrideUrlListeners;
    bool m_addJsBackKeyHandleAfterLoad { false };
};

// Reads of a window call's argument array, where a missing entry and one of another type are alike.
namespace pgui {
// The entry as the array holds it, without a counted reference of its own: for reading while the
// array is held, as every call's arguments are for the call.
rt::Object* heldEntry(const NSArray* array, size_t index);
rt::Id entry(const NSArray* array, size_t index);
rt::Ref<NSString> textAt(const NSArray* array, size_t index);
rt::Ref<NSArray> arrayAt(const NSArray* array, size_t index);
rt::Ref<NSDictionary> dictionaryAt(const NSArray* array, size_t index);
// A[1], the parameter list, when it is an array.
rt::Ref<NSArray> parameters(const NSArray* A);
} // namespace pgui
