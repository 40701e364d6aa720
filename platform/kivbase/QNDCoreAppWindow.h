// The application's window manager: a view in the engine's container whose content view holds the
// window stack (bottom to top) of the application's frames. It registers every frame of the
// application, shows, hides and closes them with their animations on the toolkit's recorder (so on
// the clock), and answers lookups by id and name in stack order.
//
// Threads: display calls are main-thread only. The lookups (and a frame's identity reads) are safe
// from any thread: they read the registry under a lock and answer references the caller then owns.
#pragma once

#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

class QNDCoreAppWindow final : public UIView {
    RT_CLASS(QNDCoreAppWindow, UIView)
public:
    QNDCoreAppWindow();
    ~QNDCoreAppWindow() override;

    // Holds the window stack; it fills the window manager.
    const rt::Ref<UIView>& contentView() const { return m_contentView; }

    // Registers a frame of the application (not yet shown).
    void addFrame(rt::Ref<QNDCoreAppFrame>);

    // Lookups. Frames come in stack order (bottom to top), then the frames outside the stack in the
    // order they were registered. A closed frame is never found; a closing one (its close animation
    // runs) only by getFrameByIDWithOutClosing and allFrames.
    rt::Ref<QNDCoreAppFrame> getFrameByIDWithOutClosing(std::string_view frameID) const;
    rt::Ref<QNDCoreAppFrame> getFrameByIDWithOutClosing(const NSString& frameID) const;
    rt::Ref<QNDCoreAppFrame> getFrameByID(std::string_view frameID) const;
    rt::Ref<QNDCoreAppFrame> getFrameByName(std::string_view name) const;
    std::vector<rt::Ref<QNDCoreAppFrame>> allFrames() const;
    // The topmost window of the stack that is not hidden and not closing; nothing when none is.
    rt::Ref<QNDCoreAppFrame> getTopWebview() const;
    // The windows of the stack that are not hidden and not closing, bottom to top.
    std::vector<rt::Ref<QNDCoreAppFrame>> getDisplayFrames() const;
    // Every open frame in registration order.
    std::vector<rt::Ref<QNDCoreAppFrame>> registeredFrames() const;
    // The first frame registered: the application's launch frame.
    rt::Ref<QNDCoreAppFrame> launchFrame() const;

    // Puts the frame on top of the stack (or where it is, when it is there), visible, at once.
    void showFrame(const rt::Ref<QNDCoreAppFrame>&);
    // The same with an animation (types in docs/design.md) of `duration` seconds, above `assign`
    // or behind `behind` when given and in the stack; posts the show when the animation ends and
    // then tells the delegate `animationDidEnd:finished:context:` (nothing, the flag, the context).
    void showFrame(const rt::Ref<QNDCoreAppFrame>&, std::string_view aniType, double duration,
        const rt::Ref<QNDCoreAppFrame>& assign, const rt::Ref<QNDCoreAppFrame>& behind,
        const rt::Id& delegate, const rt::Id& context);
    // Show, hide, close and setFrameVisiable: a request made while another of the frame's
    // animations runs supersedes it: the frame ends as the latest request asks, and only the latest
    // request's notifications and delegate answers are posted. A show or hide after a close keeps
    // the frame.
    //
    // Takes the frame out of sight, animated; it stays in the stack. Posts the hide at the end.
    void hideFrame(const rt::Ref<QNDCoreAppFrame>&, std::string_view aniType, double duration);
    // Closes the frame, animated: it is closing at once and, when the animation ends, leaves the
    // stack and the registry, the close is posted and then its plug-ins are told.
    void closeFrame(const rt::Ref<QNDCoreAppFrame>&, std::string_view aniType, double duration);
    void closeFrame(const rt::Ref<QNDCoreAppFrame>& frame) { closeFrame(frame, "none", 0); }
    // Takes the frame out of the stack and out of its superview; it stays registered.
    void removeFrameFromParent(const rt::Ref<QNDCoreAppFrame>&);
    // Hides or unhides a frame at once, posting the hide or show when that changes anything.
    void setFrameVisiable(const rt::Ref<QNDCoreAppFrame>&, bool visible);

    // Groups: the pages leave the stack and become the group's pages; a group of an id that exists
    // takes that one's place. Appending a group to a frame hosts it as that frame's child.
    rt::Ref<class QNDCoreWebviewGroup> createWebviewGroup(
        const NSDictionary* options, rt::Ref<NSString> groupID, std::vector<rt::Ref<QNDCoreAppFrame>> pages);
    rt::Ref<class QNDCoreWebviewGroup> getWebviewGroupByID(std::string_view groupID) const;
    bool appendWebviewGroup(std::string_view groupID, std::string_view frameID);

    // Moves a window (and a window following it) as two descriptors say (docs/design.md); each
    // window's end is told to the delegate as webViewAnimationDidEnd:viewUUID:finished:context:.
    void animationWithWebview(const NSDictionary* animation, const NSDictionary* follow,
        const rt::Id& delegate, const rt::Id& context);
    // Lets the user drag a window with a pan (options in docs/design.md); the window bound to the
    // drag comes in from the other side. When a drag completes, the trigger window's plug-in that
    // answers drag_view:doAction: (else the window manager itself) is told 2 for the bound window
    // and 3 (hide) or 4 (close) for the dragged one, as the options ask; the trigger window's
    // callback hears {"result": true or false} with keep-callback. False when the window is missing.
    bool dragWebview(std::string_view frameID, const NSDictionary* options, const rt::Ref<NSString>& bindID,
        const rt::Ref<NSString>& triggerID, const rt::Ref<NSString>& callbackId);
    // What a drag delegate does without one: 2 shows, 3 hides, 4 closes a frame.
    void dragView(const rt::Ref<UIView>& view, long action);

    // Native views by id and by script id; created views belong to the window manager (`belongTo`
    // 2) until a frame hosts them.
    rt::Ref<class QNDNView> getNativeViewById(std::string_view identity) const;
    rt::Ref<class QNDNView> getNativeViewByJSId(std::string_view uuid) const;
    // Registers a view of `viewType` (a QNDNView class name, QNDNView when empty or unknown).
    rt::Ref<class QNDNView> createNativeViewById(rt::Ref<NSString> identity, rt::Ref<NSString> jsID,
        const NSDictionary* styles, std::string_view viewType);
    void showNView(const rt::Ref<class QNDNView>& view, const rt::Ref<class QNDNView>& below = nullptr);
    void hiddenNView(const rt::Ref<class QNDNView>& view);
    void closeNView(const rt::Ref<class QNDNView>& view);
    void layoutNView(const rt::Ref<class QNDNView>& view);
    // Takes a native view out of the window manager's keeping (registry and content view) so that
    // something else can carry it.
    void removeFormUIStrack(const rt::Ref<class QNDNView>& view);

    // The window descriptors ({"uuid": id, "id": name or null, "extras": user data or {}}) of the
    // open frames that `frameID` opened, in lookup order.
    rt::Ref<NSArray> getOpendFrameAllInfo(rt::Ref<NSString> frameID) const;
    // The colour behind the status bar: a band over the windows as high as the status bar
    // (the screen's top inset, at least 20); nothing takes the band away.
    void setStatusbarColor(rt::Ref<class UIColor> color);
    rt::Ref<class UIColor> statusbarColor() const;

protected:
    void boundsDidChange() override;

private:
    // Where the frame stands in m_stack, or -1.
    long stackIndex(const QNDCoreAppFrame*) const;
    void forget(const rt::Ref<QNDCoreAppFrame>&);
    // Starts a show, hide or close of the frame, superseding one whose animation still runs;
    // answers the new request's serial.
    static uint64_t beginDisplayRequest(QNDCoreAppFrame&);
    // Animates a request's `changes`; `finish` runs at the end unless a later request came. The
    // frame's rest is where a superseding request puts it back first.
    static void animateRequest(const rt::Ref<QNDCoreAppFrame>&, uint64_t serial, double duration,
        const std::function<void()>& changes, CGRect restFrame, double restAlpha,
        std::function<void(bool)> finish);

    void placeStatusBand();
    // The first open frame, in allFrames' order, that `matches`; no list of the frames is made.
    template <class Match> rt::Ref<QNDCoreAppFrame> firstOpenFrame(Match&& matches) const;

    rt::Ref<UIView> m_contentView;
    rt::Ref<UIView> m_statusBand;
    mutable std::mutex m_lock;
    // Registered frames in registration order, and the stack bottom to top; both under m_lock.
    std::vector<rt::Ref<QNDCoreAppFrame>> m_frames;
    std::vector<rt::Ref<QNDCoreAppFrame>> m_stack;
    std::vector<rt::Ref<class QNDNView>> m_nviews;
    std::vector<rt::Ref<class QNDCoreWebviewGroup>> m_groups;
    // One drag session per dragged window id.
    std::map<std::string, rt::Id, std::less<>> m_drags;
};
