// A web-view frame: a view holding one page's web engine view, its base URL and the plug-in objects
// that serve its scripts (one per feature, made on first use by class name). The frame is its
// engine's delegate: script messages arrive here and are routed to plug-in methods; answers go back
// into the page by callback id; what happens to the page is posted as the notifications below, with
// the frame as object.
//
// Threads: the frame lives on the main thread. Its identity, name, title, address, options and
// closing state may also be read from other threads (synchronous plug-in methods run there); those
// reads take the frame's state lock and answer copies. Its geometry and display state (frame,
// bounds, hidden, alpha, superview, children, content rect, title bar) are the main thread's alone:
// another thread never reads them itself but through QNDCore::readOnMainThread, as the window
// manager's visibility lookups do.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGMethod.h"
#include "platform/kivbase/PageAnswer.h"
#include "platform/kivbase/QNDCoreKeyEvent.h"
#include "platform/kivbase/ScriptMessage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PGPlugin;
class QNDCoreAppContext;
class QNDCoreAppWindow;

// What the frame and the window manager post, the frame being the object.
inline constexpr const char* QNDCoreAppFrameDidCloseNotificationKey
    = "QNDCoreAppFrameDidCloseNotificationKey";
inline constexpr const char* QNDCoreAppFrameDidLoadNotificationKey = "QNDCoreAppFrameDidLoadNotificationKey";
inline constexpr const char* QNDCoreAppFrameTitleUpdaedNotificationKey
    = "QNDCoreAppFrameTitleUpdaedNotificationKey";
inline constexpr const char* QNDCoreAppFrameWillLoadNotificationKey
    = "QNDCoreAppFrameWillLoadNotificationKey";
inline constexpr const char* QNDCoreAppFrameLoadFailedNotificationKey
    = "QNDCoreAppFrameLoadFailedNotificationKey";
inline constexpr const char* QNDCoreAppFrameShowNotificationKey = "QNDCoreAppFrameShowNotificationKey";
inline constexpr const char* QNDCoreAppFrameHideNotificationKey = "QNDCoreAppFrameHideNotificationKey";
inline constexpr const char* QNDCoreAppFramePopGestureStartNotificationKey
    = "QNDCoreAppFramePopGestureStartNotificationKey";
inline constexpr const char* QNDCoreAppFramePopGestureMoveNotificationKey
    = "QNDCoreAppFramePopGestureMoveNotificationKey";
inline constexpr const char* QNDCoreAppFramePopGestureEndNotificationKey
    = "QNDCoreAppFramePopGestureEndNotificationKey";
inline constexpr const char* QNDCoreAppFrameMaskClickNotificationKey
    = "QNDCoreAppFrameMaskClickNotificationKey";
inline constexpr const char* QNDCoreAppFrameRecoveryEventName = "QNDCoreAppFrameRecoveryEventName";
inline constexpr const char* QNDCoreAppFrameSlideBounceNotificationKey
    = "QNDCoreAppFrameSlideBounceNotificationKey";
inline constexpr const char* H5CoreWebviewGroupSelectchanged = "H5CoreWebviewGroupSelectchanged";
inline constexpr const char* QNDCoreAppFrameRenderedNotificationKey
    = "QNDCoreAppFrameRenderedNotificationKey";
inline constexpr const char* QNDCoreAppFrameResizeNotificationKey = "QNDCoreAppFrameResizeNotificationKey";
inline constexpr const char* QNDCoreAppFrameRenderingNotificationKey
    = "QNDCoreAppFrameRenderingNotificationKey";
inline constexpr const char* QNDCoreAppFrameProgressChangeNotificationKey
    = "QNDCoreAppFrameProgressChangeNotificationKey";
inline constexpr const char* QNDCoreAppFrameRefreshTableHeaderEndNotificationKey
    = "QNDCoreAppFrameRefreshTableHeaderEndNotificationKey";
inline constexpr const char* QNDCoreAppFrameOverrideUrlLoadingNotificationKey
    = "QNDCoreAppFrameOverrideUrlLoadingNotificationKey";

// What a frame shows: a web page, or a weex page.
enum QNDCoreAppFrameKind : long { QNDCoreAppFrameKindWeb = 0, QNDCoreAppFrameKindWeex = 4 };
// Where a frame or native view is hosted.
enum QNDCoreBelongTo : long {
    QNDCoreBelongToNone = 0, // made, not (yet) in the window manager's stack
    QNDCoreBelongToWindow = 1, // a window of the window manager's stack
    QNDCoreBelongToWindowNView = 2, // a native view the window manager lays out
    QNDCoreBelongToFrame = 3, // a child of a frame (its `parent`)
    QNDCoreBelongToGroup = 4, // a page of a window group
};

// How an answer reaches the page. Each: every answer is delivered. Latest: a progress answer that
// may stand in for an earlier Latest answer to its callback id that the page has not seen yet: its
// record takes that one's place and, for text answers, its text follows that one's text. A page
// that is still busy with earlier answers so gets one answer where several came.
enum class AnswerDelivery { Each, Latest };

class QNDCoreAppFrame : public UIView {
    RT_CLASS(QNDCoreAppFrame, UIView)
public:
    QNDCoreAppFrame();
    ~QNDCoreAppFrame() override;

    // A frame of the application with its own web engine (made by class name; nothing when the class
    // is missing or is no web engine).
    static rt::Ref<QNDCoreAppFrame> frameWithID(
        rt::Ref<NSString> frameID, const rt::Ref<QNDCoreAppContext>& app, std::string_view engineClassName);

    // Identity. The id is fixed at creation; the rest may change on the main thread.
    const rt::Ref<NSString>& frameID() const { return m_frameID; }
    rt::Ref<NSString> viewName() const;
    void setViewName(rt::Ref<NSString> name);
    rt::Ref<NSString> viewUUID() const;
    void setViewUUID(rt::Ref<NSString> uuid);
    rt::Id userData() const;
    void setUserData(rt::Id data);
    long kind() const { return m_kind; }
    void setKind(long kind) { m_kind = kind; }
    long belongTo() const { return m_belongTo; }
    void setBelongTo(long belongTo) { m_belongTo = belongTo; }
    // The ids of the frame that opened this one and of the frame that hosts it as a child.
    rt::Ref<NSString> opener() const;
    void setOpener(rt::Ref<NSString> frameID);
    rt::Ref<NSString> parent() const;
    void setParent(rt::Ref<NSString> frameID);
    const rt::Ref<NSURL>& baseURL() const { return m_baseURL; }
    const rt::Ref<H5WEWebEngine>& webEngine() const { return m_webEngine; }
    // The weex page the frame runs (kind 4), or nothing while it shows a web page.
    const std::shared_ptr<class WXPage>& weexPage() const { return m_weexPage; }
    // The engine's view, a subview of the frame filling it below the title bar, and its scroll view.
    rt::Ref<UIView> webview() const;
    rt::Ref<UIView> webviewScrollView() const;
    rt::Ref<QNDCoreAppContext> appContext() const { return m_appContext.lock(); }
    const rt::Ref<NSMutableDictionary>& callBackHash() const { return m_callBackHash; }
    bool isLoaded() const { return m_loaded; }
    const rt::Ref<QNDCoreKeyEventDelegate>& keyEventDelegate() const { return m_keyEvents; }
    bool isClosed() const;
    // Closing: the window manager has begun to close it (its animation runs); closed: done.
    bool isClosing() const;
    void setClosing(bool closing);
    rt::Ref<NSString> docTitle() const;
    // The address of the page shown, else the one last asked for.
    rt::Ref<NSString> currenLocationHref() const;
    rt::Ref<NSString> weexInstanceId() const { return m_weexInstanceId; }
    void setWeexInstanceId(rt::Ref<NSString> id) { m_weexInstanceId = std::move(id); }

    // Styles: what the page gave (a copy), read into plain values on each change.
    rt::Ref<NSDictionary> options() const;
    void setOptions(const NSDictionary* options);
    H5WebviewStyle style() const;
    // Seconds a show, hide or close takes without a duration of its own.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    // Whether a plain show of the frame completes later than the call (never, by default).
    bool delayShowFrame() const { return m_delayShowFrame; }
    void setDelayShowFrame(bool delay) { m_delayShowFrame = delay; }
    // The options as a page script reads them back (a copy of the styles; empty without any).
    rt::Ref<NSDictionary> bulidJSOption() const;
    // Lays the frame out in `container` by its current styles, animated over its own duration.
    void NWindowShowSetOptionAnimationDestLayoutRect(CGRect container);
    // Soft-keyboard options for the next time the page's keyboard shows; kept until replaced.
    rt::Ref<NSDictionary> softinputTemporary() const { return m_softinputTemporary; }
    void setSoftinputTemporary(rt::Ref<NSDictionary> options) { m_softinputTemporary = std::move(options); }
    // The page asked for the window's touch events.
    void needTouchEvent() { m_needTouchEvent = true; }
    bool wantsTouchEvent() const { return m_needTouchEvent; }
    // The favourite and share options an instant app keeps per window (copies of what the page set).
    rt::Ref<NSDictionary> mFavoriteOptions;
    rt::Ref<NSDictionary> mShareOptions;
    // A frame that prevents layout keeps its rectangle whatever its styles or container do.
    bool preventLayout() const { return m_preventLayout; }
    void setPreventLayout(bool prevent);
    // Places the frame inside `container` by its styles (unless it prevents layout), its engine's
    // view in its bounds, and posts a resize when its size changed.
    void layoutInContainer(CGRect container);
    // The rectangle of the page's content inside the frame.
    CGRect getContentRect() const;

    // Children: frames, groups and native views hosted under the id the page gave them, in the
    // order appended. A child frame gets this frame as `parent` and `belongTo` 3. Children whose
    // `position` is "static" sit in the page's scroll view and scroll with it; "absolute" and
    // "dock" ones sit over the page; a docked child takes its depth off the page's side.
    // A view hosted in another frame leaves that frame's children first.
    void appendNView(const rt::Ref<UIView>& view, rt::Ref<NSString> key);
    bool removedNViewById(std::string_view key);
    void removedNView(const rt::Ref<UIView>& view);
    std::vector<rt::Ref<UIView>> allSubNViews() const;
    // The plug-in that provided a hosted child (a plug-in of any frame, the one that answered its
    // id); the frame's hooks reach it too, for as long as the child is hosted here. Held weakly.
    void setNViewProvider(const rt::Ref<UIView>& child, const rt::Ref<PGPlugin>& provider);
    rt::Ref<PGPlugin> nviewProvider(const rt::Ref<UIView>& child) const;
    // The child frames; with `named` only those that have a name.
    std::vector<rt::Ref<QNDCoreAppFrame>> children(bool named) const;
    // Places a child by its position and dock: replace takes it from where it is first; without
    // replace a child already placed here stays where it is.
    void setNViewSuperView(const rt::Ref<UIView>& child, bool replace);
    void layoutNView(const rt::Ref<UIView>& child);
    void layoutChildren();
    // Lays the frame out again in its superview by its options, then its children.
    void layoutApplyOptions();
    // A view carried along with the frame (over it, moving with its animations), no child.
    void appendFllowNView(const rt::Ref<UIView>& view);

    // The title bar (from the `titleNView` style), nothing without one. Its methods take the whole
    // window-call argument array A: A[1] is the parameter list P (forms in docs/design.md).
    const rt::Ref<class QNDTitleNView>& titleNView() const { return m_titleBar; }
    // Whether the title bar reaches under the status bar (the window's top is the screen's).
    bool isTitleNViewAppendStatusbarHeight() const;
    void setTitleNViewButtonBadge(const NSArray* args);
    void removeTitleNViewButtonBadge(const NSArray* args);
    void showTitleNViewButtonRedDot(const NSArray* args);
    void hideTitleNViewButtonRedDot(const NSArray* args);
    void setTitleNViewButtonStyle(const NSArray* args);
    void setTitleNViewSearchInputFocus(const NSArray* args);
    void setTitleNViewSearchInputText(const NSArray* args);
    rt::Ref<NSString> getTitleNViewSearchInputText(const NSArray* args) const;
    // The mask over the window (the `mask` style); a tap on it posts the mask click.
    const rt::Ref<UIView>& maskView() const { return m_mask; }

    // Pull-to-refresh on the page (forms in docs/design.md): a pull down released past its range
    // starts a refresh, posting the refresh-header end; so does beginPullToRefresh. The refresh
    // shows until endPullToRefresh.
    void setPullToRefresh(const NSDictionary* options);
    void beginPullToRefresh();
    void endPullToRefresh();
    bool isRefreshing() const { return m_refreshing; }
    const rt::Ref<UILabel>& refreshHeader() const { return m_refreshHeader; }
    // Bounce: how far the page may be pulled past each edge ({"position": {"top", "bottom",
    // "left", "right": lengths}}, the edges the `bounce` style allows); a pull released past it
    // posts the slide bounce with the edge. resetBounce puts the page back in place.
    void setBounce(const NSDictionary* options);
    void resetBounce();
    // The page's pan (pull and bounce) and the pop gesture (a pan from the left edge).
    void pagePanned(class UIPanGestureRecognizer*);
    void popPanned(class UIPanGestureRecognizer*);
    void maskTapped(rt::Object*);

    // After the page's process ended (a crash; the test driver simulates one): loads the page
    // again and posts the recovery.
    void recoveryCrashWebview();

    // Loads a page; its URL becomes the base URL against which page paths resolve.
    void loadPage(rt::Ref<NSURL> url);
    // Keeps a page to load when the frame is first shown (a window made without an immediate
    // load); its address is the frame's address from now on.
    void deferLoad(rt::Ref<NSURL> url);
    // The frame comes into sight: a deferred page loads a main-loop turn later, so listeners added
    // in the same script turn hear every stage; a load that comes first takes its place.
    void didShow();
    bool hasDeferredLoad() const { return m_deferredURL != nullptr; }

    // The window manager's record of the frame's latest show, hide or close (main thread): a new
    // request supersedes one whose animation still runs, whose end then does nothing; `restFrame`
    // and `restAlpha` are where the running one will leave the frame at rest.
    struct DisplayRequest {
        uint64_t serial { 0 };
        bool animating { false };
        CGRect restFrame {};
        double restAlpha { 1 };
    };
    DisplayRequest& displayRequest() { return m_displayRequest; }
    // The page's own members (QNDCoreAppFramePage.cpp; forms in docs/design.md). A text URL
    // resolves against `baseURL`, else the current page; the headers go with the request.
    void loadPage(rt::Ref<NSString> url, rt::Ref<NSURL> baseURL, rt::Ref<NSDictionary> headers);
    // A document given as bytes; `baseURL` (else "about:blank") becomes its address.
    void loadData(rt::Ref<NSData> data, rt::Ref<NSString> MIMEType, rt::Ref<NSString> textEncodingName,
        rt::Ref<NSURL> baseURL);
    // A new web view in place of the old one (the page is gone); CSS and preloaded scripts stay.
    void rebulidWebViewWithOptions(rt::Id options);
    // The page's CSS: applies at once and to every later page of the frame. A file is a page path
    // read at the call, inside the application's folders only.
    void setCssText(rt::Ref<NSString> css);
    void setCssFile(rt::Ref<NSString> path);
    rt::Ref<NSString> cssText() const;
    // Scripts (page paths read at the call) that run in every later page before the page's own.
    void setPreloadJsFile(rt::Ref<NSString> path);
    void appendPreloadJsFile(rt::Ref<NSString> path);
    // Which top-level loads are not made but posted as the override notification with {"url"}.
    void overrideUrlLoading(rt::Ref<NSDictionary> options);
    bool interceptsURL(const NSURL* url) const;
    // A value a page hands its window for checking the road; kept and logged.
    void test(rt::Id value);
    rt::Id lastTestValue() const { return m_testValue; }
    // A message from another window: a web page hears a window "message" event.
    void fireWeexMessage(rt::Id message, QNDCoreAppFrame* sender);
    // Restyles child native views by script id: [{"id", "styles"}].
    void updateSubNViews(rt::Ref<NSArray> descriptions);
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion = nullptr);
    // The script's value as the web engine types it (H5WEWebEngine::evaluateJavaScriptValue); nil
    // for a closed frame; nothing where the engine cannot type values (a weex page's, the base).
    std::optional<rt::Id> evaluateJavaScriptValue(const NSString& script);

    // The plug-in object of a feature in this frame, made on first use; nothing when the feature
    // list does not name it or its class is missing or is no plug-in.
    rt::Ref<PGPlugin> pluginForFeature(std::string_view feature);
    // The same, or why there is none: the failure a call to the feature is answered with.
    struct PluginLookup {
        rt::Ref<PGPlugin> plugin;
        PGCallFailure code { PGCallFailure::FeatureNotFound };
        std::string failure;
    };
    PluginLookup findPlugin(std::string_view feature);
    std::vector<rt::Ref<PGPlugin>> plugins() const;
    // Whether the feature's plug-in object has been made in this frame.
    bool hasPlugin(std::string_view feature) const { return m_plugins.find(feature) != m_plugins.end(); }

    // Routes one message text (or a batch) from the page; asynchronous messages only.
    void handleScriptMessage(std::string_view text);
    // Routes one synchronous message; the plug-in's result data, or nothing.
    rt::Ref<NSData> handleSyncScriptMessage(std::string_view text);
    // Delivers an answer to the page's callback id. Safe from any thread: the page is reached on
    // the main thread, answers to one callback id in the order they were given. A Latest answer
    // joins a Latest answer of the same kind (text or not) to the same callback id that has not
    // reached the page yet, in its place.
    void deliverAnswer(
        const std::string& callbackId, PageAnswer answer, AnswerDelivery = AnswerDelivery::Each);
    // An answer that is the JSON text of a plug-in result.
    void deliverAnswer(
        const std::string& callbackId, std::string resultJSON, AnswerDelivery = AnswerDelivery::Each);

    // Tells every plug-in that the frame closes, takes the native views it hosts out of sight and
    // out of the window manager's registry, closes the engine and drops the plug-ins. The plug-ins
    // are told while the hosted views are still children here, so that one can take out its own
    // (removedNView:) and let go of what drives them.
    void close();
    // Sends a frame hook (PGPluginFrameHook...) with this frame to the frame's own plug-ins and to
    // the providers of the native views it hosts, each plug-in once, those that answer it.
    void tellPlugins(std::string_view hook);
    // Those plug-ins: its own by feature name, then the providers in the order their views came.
    std::vector<rt::Ref<PGPlugin>> hookedPlugins() const;

    // Delegate messages of the web engine.
    void webViewEngindeDidStartLoad(H5WEWebEngine*);
    void webViewEngindeDidFinishLoad(H5WEWebEngine*);
    void webViewEngindeDidFailLoad(H5WEWebEngine*, NSError*);
    void webViewEngindeDidReceiveScriptMessage(H5WEWebEngine*, NSString*);
    rt::Ref<NSData> webViewEngindeDidReceiveSyncScriptMessage(H5WEWebEngine*, NSString*);
    void webViewEngindeTitleUpdate(H5WEWebEngine*, NSString*);
    // The progress is a number from 0 to 1; the first rendering; the document's content loaded.
    void webViewEngindeProgressChange(H5WEWebEngine*, rt::Object* progress);
    void webViewEngindeRendering(H5WEWebEngine*, rt::Object*);
    void webViewEngindeDidDomContentLoaded(H5WEWebEngine*);
    bool webViewEngindeShouldStartLoad(H5WEWebEngine*, NSURL*, long navigationType);

protected:
    void boundsDidChange() override;

private:
    struct Message {
        rt::Ref<NSString> feature;
        rt::Ref<NSString> method;
        rt::Ref<NSArray> arguments;
    };
    // Nothing for a text that is not a well-formed message.
    static std::vector<Message> parseMessages(std::string_view text, bool allowBatch);
    // Keeps the texts among an asynchronous call's arguments for a while, so that an answer to an id
    // the page never made can name the call that gave the plug-in that id (a callback id in the
    // wrong place).
    void rememberCall(const Message&);
    // One line on stderr: an answer (its JSON record) reached a page that never made its callback id.
    void noteAnswerToNoCallback(const std::string& callbackId, std::string_view answerJSON);

    void post(const char* name, rt::Ref<NSDictionary> userInfo = nullptr);
    void placeWebview();
    // Puts the weex page's root view over the engine's view, filling it (nothing without a page).
    void attachWeexRootView();

    struct Child {
        std::string key;
        rt::Ref<UIView> view;
        rt::Weak<rt::Object> provider;
    };
    // The page's rectangle: the bounds less the title bar and docked children.
    CGRect pageRect() const;

    void applyChrome();
    void placePage(double offset);
    void placePageAcross(double offset);

    // A load begins: the address becomes the base URL and the address shown.
    void willLoad(const rt::Ref<NSURL>& address);
    // Runs the frame's weex page with the load notifications a web page's load posts.
    void runWeexPage(const std::shared_ptr<class WXPage>& page);
    // Reads a page path of this frame inside the application's folders.
    std::optional<std::string> readPagePath(const NSString* path) const;
    void applyPageExtras();
    // The native views hosted as children or carried along leave their superview and the registry.
    void unhostNativeViews();

    std::vector<Child> m_children;
    std::string m_cssText;
    std::vector<std::string> m_preloadScripts;
    std::shared_ptr<const struct QNDUrlRule> m_urlRule;
    rt::Id m_testValue;
    rt::Ref<class QNDTitleNView> m_titleBar;
    rt::Ref<UIView> m_mask;
    rt::Ref<UILabel> m_refreshHeader;
    rt::Ref<NSDictionary> m_pullOptions;
    // The `pullToRefresh` style last set up, so that restyling with the same one keeps the header
    // as setPullToRefresh: may have changed it since.
    rt::Ref<NSDictionary> m_styledPull;
    rt::Ref<NSURL> m_deferredURL;
    DisplayRequest m_displayRequest;
    rt::Ref<NSDictionary> m_bounceOptions;
    rt::Id m_pagePan;
    rt::Id m_popPan;
    double m_pageOffset { 0 };
    double m_pageOffsetX { 0 };
    // The edge the page's pan pulls, chosen when it begins.
    enum class PullEdge : uint8_t { None, Top, Bottom, Left, Right };
    PullEdge m_pullEdge { PullEdge::None };
    bool m_refreshing { false };
    bool m_popPanRequired { false };
    rt::Ref<QNDCoreKeyEventDelegate> m_keyEvents { rt::make<QNDCoreKeyEventDelegate>() };
    rt::Ref<NSString> m_frameID;
    // Guards what other threads may read: name, uuid, user data, opener, parent, title, address,
    // options and the closing state.
    mutable std::mutex m_stateLock;
    rt::Ref<NSString> m_name;
    rt::Ref<NSString> m_viewUUID;
    rt::Id m_userData;
    rt::Ref<NSString> m_opener;
    rt::Ref<NSString> m_parent;
    rt::Ref<NSDictionary> m_options;
    H5WebviewStyle m_style;
    rt::Ref<NSString> m_weexInstanceId;
    rt::Ref<NSString> m_href;
    long m_kind { QNDCoreAppFrameKindWeb };
    long m_belongTo { QNDCoreBelongToNone };
    double m_duration { 0.3 };
    bool m_delayShowFrame { false };
    bool m_preventLayout { false };
    bool m_needTouchEvent { false };
    rt::Ref<NSDictionary> m_softinputTemporary;
    bool m_closing { false };
    CGSize m_lastSize {};
    rt::Ref<NSURL> m_baseURL;
    rt::Ref<H5WEWebEngine> m_webEngine;
    std::shared_ptr<class WXPage> m_weexPage;
    rt::Weak<QNDCoreAppContext> m_appContext;
    rt::Ref<NSMutableDictionary> m_callBackHash { NSMutableDictionary::dictionary() };
    std::map<std::string, rt::Ref<PGPlugin>, std::less<>> m_plugins;
    // The texts of the feature and method names of the last synchronous call, and its arguments
    // when short: a page calls the same few methods over and over, and texts and read arguments do
    // not change, so a call of the same names or arguments shares them.
    rt::Ref<NSString> m_lastSyncFeature;
    rt::Ref<NSString> m_lastSyncMethod;
    ScriptArgumentsMemo m_lastSyncArguments;
    rt::Ref<NSString> m_title;
    bool m_loaded { false };
    bool m_closed { false };
    // Latest answers on their way to the page, by callback id.
    std::mutex m_answersLock;
    std::map<std::string, std::shared_ptr<PageAnswer>, std::less<>> m_latestAnswers;
    // The latest calls of the page, newest last (main thread).
    struct RecentCall final {
        std::string feature;
        std::string method;
        std::vector<std::string> texts;
    };
    std::deque<RecentCall> m_recentCalls;
};

// The window manager lives in its own header; every user of frames gets it too.
#include "platform/kivbase/QNDCoreAppWindow.h"
