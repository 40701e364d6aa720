// A view that turns touches into actions: targets registered per event mask receive their action
// selector through the runtime, with the control (and no event) as arguments when the selector
// takes them. A target of nothing sends along the responder chain (nextResponder from the control
// up) to the first object that answers the selector. Targets are held weakly, as on the platform.
//
// Tests tap through ui::tap, which hit-tests from a root view as a finger would.
#pragma once

#include "platform/uikit/UIView.h"

#include <vector>

enum UIControlState : unsigned long {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

using UIControlEvents = unsigned long;
inline constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
inline constexpr UIControlEvents UIControlEventTouchDownRepeat = 1 << 1;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1 << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1 << 3;
inline constexpr UIControlEvents UIControlEventTouchDragEnter = 1 << 4;
inline constexpr UIControlEvents UIControlEventTouchDragExit = 1 << 5;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
inline constexpr UIControlEvents UIControlEventPrimaryActionTriggered = 1 << 13;
inline constexpr UIControlEvents UIControlEventAllTouchEvents = 0x00000FFF;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFF;

class UIControl : public UIView {
    RT_CLASS(UIControl, UIView)
public:
    UIControl() = default;
    explicit UIControl(CGRect frame);

    // Adds the pair for the events; the same target and action again widen its events.
    void addTarget(const rt::Id& target, rt::SEL action, UIControlEvents events);
    // Removes the events from pairs of the target (any target when nothing) and action (any when
    // nothing); a pair left without events goes.
    void removeTarget(const rt::Id& target, rt::SEL action, UIControlEvents events);
    // Sends the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(UIControlEvents events);
    // Sends one action to a target (nothing: the responder chain); false when nobody answers it.
    bool sendAction(rt::SEL action, const rt::Id& target);
    // The actions registered for the target and one of the events (empty when none).
    std::vector<rt::SEL> actionsForTarget(const rt::Id& target, UIControlEvents events) const;
    // Whether any pair is registered for one of the events.
    bool hasActionsForControlEvents(UIControlEvents events) const;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // Normal, or the bits of disabled, highlighted and selected that hold.
    unsigned long state() const;

    // A finger landing on and leaving the control at `point` (bounds coordinates): touch down,
    // then touch up inside or outside. Disabled controls ignore it.
    void touchDown(CGPoint point);
    void touchUp(CGPoint point);

    // A finger on the control: down highlights it and sends touch down; moves send drag
    // inside/outside (and enter/exit); lifting sends touch up inside or outside; a cancelled touch
    // takes the highlight away and sends touch cancel.
    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    // Asked too when a touch that began on the control (or inside it) would start a recognizer of
    // an ancestor: an enabled control keeps its own default action, so a single-finger single tap
    // on a button or page control, and a single-finger pan along a slider, are not taken from it.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateDidChange() { }

private:
    struct TargetAction final {
        rt::Weak<rt::Object> target;
        bool hasTarget { false };
        rt::SEL action { nullptr };
        UIControlEvents events { 0 };
    };
    std::vector<TargetAction> m_targets;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
};

namespace ui {

// Up the responder chain from `start` (views by nextResponder, other objects by the
// "nextResponder" selector) to the first object that answers `action`, or nothing.
rt::Id firstResponderAnswering(const rt::Id& start, rt::SEL action);

// A tap at `point` in `root`'s bounds coordinates: hit-tests from the root and, when the view hit
// is an enabled control, presses and releases it there. Answers the view hit, or nothing.
rt::Ref<UIView> tap(UIView& root, CGPoint point);

} // namespace ui
