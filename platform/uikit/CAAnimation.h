// Keyed Core Animation animations, headless. Nothing moves on a screen: the model values of the
// layer stay what the caller set (as on the platform, where an animation changes only what is
// presented), and an added animation is a record under its key with its timing. Its delegate
// hears animationDidStart: in the next main-loop turn and animationDidStop:finished: once its
// time has passed on dsp::Clock (finished YES), or in the turn after it is removed or replaced
// (finished NO). The active time is beginTime's delay plus duration (0: 0.25 s) times the repeat
// count (at least 1; HUGE_VALF or more: never ends by itself) times 2 when it autoreverses. A
// finished animation leaves its layer unless removedOnCompletion is off. The animation keeps its
// delegate, as on the platform. Main thread only.
#pragma once

#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Declare.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>

class CALayer;

inline constexpr std::string_view kCAMediaTimingFunctionLinear = "linear";
inline constexpr std::string_view kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr std::string_view kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr std::string_view kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr std::string_view kCAMediaTimingFunctionDefault = "default";
inline constexpr std::string_view kCAFillModeRemoved = "removed";
inline constexpr std::string_view kCAFillModeForwards = "forwards";
inline constexpr std::string_view kCAFillModeBackwards = "backwards";
inline constexpr std::string_view kCAFillModeBoth = "both";
inline constexpr std::string_view kCATransitionFade = "fade";
inline constexpr std::string_view kCATransitionMoveIn = "moveIn";
inline constexpr std::string_view kCATransitionPush = "push";
inline constexpr std::string_view kCATransitionReveal = "reveal";
inline constexpr std::string_view kCATransitionFromRight = "fromRight";
inline constexpr std::string_view kCATransitionFromLeft = "fromLeft";
inline constexpr std::string_view kCATransitionFromTop = "fromTop";
inline constexpr std::string_view kCATransitionFromBottom = "fromBottom";

class CAAnimation : public rt::Object {
    RT_CLASS(CAAnimation, rt::Object)
public:
    CAAnimation() = default;
    ~CAAnimation() override;
    static rt::Ref<CAAnimation> animation() { return rt::make<CAAnimation>(); }

    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = std::isfinite(duration) && duration > 0 ? duration : 0; }
    double beginTime() const { return m_beginTime; }
    // A time of CACurrentMediaTime(); in the past or 0: at once.
    void setBeginTime(double time) { m_beginTime = std::isfinite(time) ? time : 0; }
    const std::string& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(std::string_view name) { m_timingFunction = name; }
    float repeatCount() const { return m_repeatCount; }
    void setRepeatCount(float count) { m_repeatCount = count > 0 ? count : 0; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool value) { m_autoreverses = value; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool value) { m_removedOnCompletion = value; }
    const std::string& fillMode() const { return m_fillMode; }
    void setFillMode(std::string_view mode) { m_fillMode = mode; }
    // Sent animationDidStart: and animationDidStop:finished: when it answers them.
    rt::Id delegate() const { return m_delegate; }
    void setDelegate(rt::Id delegate) { m_delegate = std::move(delegate); }
    // A C++ listener for the stop, after the delegate.
    void setCompletion(std::function<void(bool finished)> completion)
    {
        m_completion = std::move(completion);
    }

    // The active time in seconds; nothing when it repeats for ever.
    std::optional<double> activeDuration() const;
    // Whether it is running on a layer (a copy added by addAnimation).
    bool isRunning() const { return m_running; }

    // A copy with the same settings and listeners, not running.
    virtual rt::Ref<CAAnimation> copy() const;

    // Internal to CALayer.
    void start(CALayer& layer, std::string key);
    // Stops a running animation: its listeners hear `finished` in a later turn.
    void stop(bool finished);

protected:
    void copySettingsTo(CAAnimation& other) const;

private:
    double m_duration { 0 };
    double m_beginTime { 0 };
    std::string m_timingFunction { kCAMediaTimingFunctionDefault };
    float m_repeatCount { 0 };
    bool m_autoreverses { false };
    bool m_removedOnCompletion { true };
    std::string m_fillMode { kCAFillModeRemoved };
    rt::Id m_delegate;
    std::function<void(bool)> m_completion;
    bool m_running { false };
    dsp::PerformToken m_end {};
};

// An animation of one key path ("opacity", "path", "transform.rotation.z", ...) from, to or by a value.
class CABasicAnimation : public CAAnimation {
    RT_CLASS(CABasicAnimation, CAAnimation)
public:
    CABasicAnimation() = default;
    static rt::Ref<CABasicAnimation> animationWithKeyPath(std::string_view keyPath);

    const std::string& keyPath() const { return m_keyPath; }
    void setKeyPath(std::string_view keyPath) { m_keyPath = keyPath; }
    rt::Id fromValue() const { return m_fromValue; }
    void setFromValue(rt::Id value) { m_fromValue = std::move(value); }
    rt::Id toValue() const { return m_toValue; }
    void setToValue(rt::Id value) { m_toValue = std::move(value); }
    rt::Id byValue() const { return m_byValue; }
    void setByValue(rt::Id value) { m_byValue = std::move(value); }
    bool isCumulative() const { return m_cumulative; }
    void setCumulative(bool value) { m_cumulative = value; }

    rt::Ref<CAAnimation> copy() const override;

private:
    std::string m_keyPath;
    rt::Id m_fromValue;
    rt::Id m_toValue;
    rt::Id m_byValue;
    bool m_cumulative { false };
};

// A transition of a layer's whole picture (fade, move in, push, reveal; a subtype gives the side).
// Added under the key "transition" when no key is given, as the platform does.
class CATransition : public CAAnimation {
    RT_CLASS(CATransition, CAAnimation)
public:
    CATransition() = default;
    static rt::Ref<CATransition> transition() { return rt::make<CATransition>(); }

    const std::string& type() const { return m_type; }
    void setType(std::string_view type) { m_type = type; }
    const std::string& subtype() const { return m_subtype; }
    void setSubtype(std::string_view subtype) { m_subtype = subtype; }

    rt::Ref<CAAnimation> copy() const override;

private:
    std::string m_type { kCATransitionFade };
    std::string m_subtype;
};
