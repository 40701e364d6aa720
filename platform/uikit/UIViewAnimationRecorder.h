// What view animations leave behind in a headless process. Nothing moves on a screen, so an
// animation is a record: its timing (duration, delay, options, spring parameters), the views and
// properties its block changed with their final frames and alphas, and its completion, which runs
// on the main loop when the animation's time has passed on the dispatch clock (under a virtual
// clock: when dsp::advance passes it). Removing a layer's animations ends the animations that
// touch its view at once, with finished = false.
//
// Tests read records(), and clear() them between cases. Main thread only, as UIKit is.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Object.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct UIViewAnimationChange final {
    rt::Weak<UIView> view;
    // "frame", "bounds", "center", "transform", "alpha" or "backgroundColor", in the order first set.
    std::vector<std::string> keys;
    // The view's frame and alpha when the animation block ended.
    CGRect finalFrame {};
    double finalAlpha { 1 };
    // Set when the view's layer lost its animations before the end.
    bool removed { false };
};

enum class UIViewAnimationState : uint8_t { Running, Finished, Interrupted };

struct UIViewAnimationRecord final {
    uint64_t serial { 0 };
    double duration { 0 };
    double delay { 0 };
    UIViewAnimationOptions options { 0 };
    bool spring { false };
    double springDamping { 0 };
    double springVelocity { 0 };
    std::vector<UIViewAnimationChange> changes;
    UIViewAnimationState state { UIViewAnimationState::Running };
    // Whether the completion (if any) has run.
    bool completed { false };
};

class UIViewAnimationRecorder final {
public:
    struct Timing final {
        double duration { 0 };
        double delay { 0 };
        UIViewAnimationOptions options { 0 };
        bool spring { false };
        double damping { 0 };
        double velocity { 0 };
    };

    // Runs `animations` as one animation with `timing` and schedules its end.
    static void animate(
        const Timing& timing, const std::function<void()>& animations, std::function<void(bool)> completion);
    // Runs `actions` with recording suspended.
    static void withoutAnimation(const std::function<void()>& actions);
    static bool animationsEnabled();

    // Called by view setters: notes the change when an animation block is open.
    static void noteChange(UIView& view, const char* key);
    // Ends every running animation that touches `view` now (completion false on the next turn).
    static void removeAnimations(UIView& view);
    // Whether a running animation touches `view`.
    static bool isAnimating(const UIView& view);

    // Every animation since the last clear(), oldest first; beyond kKeptRecords the oldest ended
    // ones are forgotten, so a long-running process does not grow.
    static constexpr size_t kKeptRecords = 1024;
    static std::vector<UIViewAnimationRecord> records();
    // Forgets the records and cancels the completions still pending.
    static void clear();

    // A record with its pending completion; internal to the recorder.
    struct Live;

private:
    static void finish(const std::shared_ptr<Live>& live, bool finished);
};
