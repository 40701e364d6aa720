// The test driver of the toolkit: what tests and packaged test applications use to look at the
// screen and act on it as a person would, with time on the dispatch clock.
//
// - A target names a view by what a person or an accessibility tool sees: its accessibility
//   identifier, its accessibility label (a label's text, a button's title), its class (kind of)
//   and its tag; every part given must match. The frontmost match wins (windows from the top,
//   subviews front to back).
// - A view is on screen when it lies in a visible window (or under the root a test gives), neither
//   it nor an ancestor is hidden or nearly transparent (alpha < 0.01), and some of it is left
//   inside the window once every clipping ancestor has cut it.
// - An action waits, with a limit, until its target is on screen: `waitFor` pumps the main loop
//   (moving virtual time) and answers the view or a NotFound error; `whenShown` does the same
//   without blocking, looking again every 10 ms of the clock, for callers inside the loop.
// - `describe` writes what is shown, one visible view a line, indented by depth:
//       UIWindow {0, 0, 375, 812}
//         UILabel {20, 100, 80, 21} label="Hello" id="title"
//   Frames are in window coordinates; label, value and id appear when not empty.
//
// The packaged-app side (feature "UIDriver", QNDUIDriverPlugin in platform/kivbase) runs actions
// by name from one table; an action is a UIKitDriverAction and answers once through its call.
// Main thread only.
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/Object.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class UIView;

// The codes a driver failure carries (the engine's general codes).
enum class UIKitDriverErrorCode : long {
    NotSupported = 1, // no such action
    InvalidParameter = 2,
    NotFound = 3, // the target did not come on screen within the limit
    OperationFailed = 4,
};

struct UIKitDriverError final {
    UIKitDriverErrorCode code { UIKitDriverErrorCode::OperationFailed };
    std::string message;
};

struct UIKitDriverTarget final {
    std::string identifier;
    std::string label;
    std::string className;
    std::optional<long> tag;

    // Whether no part is given (such a target matches every view).
    bool isEmpty() const { return identifier.empty() && label.empty() && className.empty() && !tag; }
    // In words, for messages: `id="x" label="Hello"`.
    std::string describe() const;
    // From a JSON object {"id", "label", "class", "tag"}; a part of the wrong type is refused.
    static ErrorOr<UIKitDriverTarget, UIKitDriverError> fromDictionary(const NSDictionary* object);
};

class UIKitDriver final {
public:
    // How long an action waits for its target unless told otherwise.
    static constexpr dsp::Clock::duration kDefaultLimit = std::chrono::seconds(5);

    // The visible windows, topmost first.
    static std::vector<rt::Ref<UIView>> visibleWindows();

    // The part of `view` left on screen, in its window's coordinates (in `root`'s when given);
    // a null rectangle when it is not on screen.
    static CGRect visibleRect(UIView& view, UIView* root = nullptr);
    static bool isOnScreen(UIView& view, UIView* root = nullptr)
    {
        return !CGRectIsNull(visibleRect(view, root));
    }

    // The frontmost view on screen that matches, or nothing.
    static rt::Ref<UIView> find(const UIKitDriverTarget& target, UIView* root = nullptr);
    // Pumps the main loop until the target is on screen or `limit` has passed on the clock.
    static ErrorOr<rt::Ref<UIView>, UIKitDriverError> waitFor(
        const UIKitDriverTarget& target, dsp::Clock::duration limit = kDefaultLimit, UIView* root = nullptr);
    // Calls `then` from the main loop once the target is on screen (at once when it already is) or
    // with NotFound once `limit` has passed.
    static void whenShown(const UIKitDriverTarget& target, dsp::Clock::duration limit,
        std::function<void(ErrorOr<rt::Ref<UIView>, UIKitDriverError>)> then);

    // What is shown: every visible window, topmost first, or the tree under `root`.
    static std::string describe(UIView* root = nullptr);
    // One view's line of the description (no indentation, no line end).
    static std::string describeView(UIView& view, UIView* root = nullptr);

    // A finger that goes down at `down` and lifts at `up` (in `root`'s coordinates) taps the
    // control it went down on when it lifts inside it, as the control itself counts a tap. When
    // that control is disabled, which takes no tap: the failure (4) that names it as disabled.
    // Nothing when the nearest control at or above the view hit is enabled, or there is none, or
    // the finger lifts outside it.
    static std::optional<UIKitDriverError> tapOnDisabledControl(UIView& root, CGPoint down, CGPoint up);
    static std::optional<UIKitDriverError> tapOnDisabledControl(UIView& root, CGPoint point)
    {
        return tapOnDisabledControl(root, point, point);
    }

    // A PNG of `view` (the key window when nothing) at `scale` (0: the screen's), after layout;
    // answers the picture's size in pixels.
    static ErrorOr<CGSize, UIKitDriverError> snapshot(
        const std::string& path, UIView* view = nullptr, double scale = 0);

    // Moves the clock (virtual: advances it; real: runs the loop for that long).
    static void runFor(dsp::Clock::duration duration);
};

// One action call from a packaged application.
struct UIKitDriverCall final {
    using Answer = ErrorOr<rt::Id, UIKitDriverError>;

    // The action's arguments as the page sent them (nothing when it sent no object).
    rt::Ref<NSDictionary> arguments;
    // The file path a page path names when the page may write there; nothing when it may not.
    std::function<std::optional<std::string>(std::string_view pagePath)> writablePath;
    // Answers the page; call exactly once, from the main thread (a JSON-able value or nothing).
    std::function<void(Answer)> reply;

    // Argument helpers: the value of `key`, or a fallback when absent; the wrong type is refused.
    ErrorOr<std::string, UIKitDriverError> text(std::string_view key, std::string fallback = {}) const;
    ErrorOr<double, UIKitDriverError> number(std::string_view key, double fallback) const;
    // The "target" object (an empty target when absent).
    ErrorOr<UIKitDriverTarget, UIKitDriverError> target() const;
    // "timeout" in seconds (kDefaultLimit when absent), within [0, 60].
    ErrorOr<dsp::Clock::duration, UIKitDriverError> limit() const;
    // Waits for the call's target (see whenShown) and then runs `action` on it; a failure of either
    // is the answer.
    void onTarget(std::function<Answer(UIView& view)> action) const;
};

using UIKitDriverAction = void (*)(const UIKitDriverCall& call);

// The core actions (the rows the feature's table starts with).
namespace uikitdriver {
// {target?, timeout?} → the description text (of the target's tree when one is given).
void describeAction(const UIKitDriverCall& call);
// {path, target?, scale?, timeout?} → {"width", "height"} in pixels; the path must be writable.
void snapshotAction(const UIKitDriverCall& call);
// {target, timeout?} → the target's description line.
void waitForAction(const UIKitDriverCall& call);
// {seconds} within [0, 60] → nothing once that long has passed on the clock.
void pauseAction(const UIKitDriverCall& call);
// {reset?} → [{site, thread, count}], the view, layer and control changes made off the main thread
// (see UIMainThreadCheck.h); with reset true the record is emptied after reading.
void mainThreadViolationsAction(const UIKitDriverCall& call);
} // namespace uikitdriver
