#include "platform/uikit/UIControl.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UISlider.h"

#include <algorithm>
#include <cmath>

UIControl::UIControl(CGRect frame)
    : UIView(frame)
{
}

void UIControl::addTarget(const rt::Id& target, rt::SEL action, UIControlEvents events)
{
    UIMainThreadCheck mainThreadCheck("-[UIControl addTarget:action:forControlEvents:]");
    if (!action || events == 0)
        return;
    for (auto& pair : m_targets) {
        if (pair.action == action && pair.hasTarget == bool(target) && pair.target.lock() == target) {
            pair.events |= events;
            return;
        }
    }
    m_targets.push_back({ rt::Weak<rt::Object>(target), bool(target), action, events });
}

void UIControl::removeTarget(const rt::Id& target, rt::SEL action, UIControlEvents events)
{
    UIMainThreadCheck mainThreadCheck("-[UIControl removeTarget:action:forControlEvents:]");
    for (auto& pair : m_targets) {
        if ((target && pair.target.lock() != target) || (action && pair.action != action))
            continue;
        pair.events &= ~events;
    }
    std::erase_if(m_targets, [](const TargetAction& pair) { return pair.events == 0; });
}

std::vector<rt::SEL> UIControl::actionsForTarget(const rt::Id& target, UIControlEvents events) const
{
    std::vector<rt::SEL> actions;
    for (auto& pair : m_targets) {
        if ((pair.events & events) && pair.target.lock() == target)
            actions.push_back(pair.action);
    }
    return actions;
}

rt::Id ui::firstResponderAnswering(const rt::Id& start, rt::SEL action)
{
    rt::Id next = start;
    while (next && !rt::respondsTo(next, action)) {
        auto view = rt::dynamicCast<UIView>(next);
        next = view ? view->nextResponder()
                    : (rt::respondsTo(next, rt::sel("nextResponder"))
                            ? rt::send<rt::Id>(next, rt::sel("nextResponder"))
                            : nullptr);
    }
    return next;
}

bool UIControl::hasActionsForControlEvents(UIControlEvents events) const
{
    return std::any_of(m_targets.begin(), m_targets.end(),
        [&](const TargetAction& pair) { return (pair.events & events) != 0; });
}

bool UIControl::sendAction(rt::SEL action, const rt::Id& target)
{
    rt::Id receiver = target ? target : ui::firstResponderAnswering(rt::Ref<UIControl>(this), action);
    if (!receiver)
        return false;
    rt::Ref<UIControl> sender(this);
    switch (action->argumentCount) {
    case 0:
        rt::send<void>(receiver, action);
        break;
    case 1:
        rt::send<void>(receiver, action, sender);
        break;
    default:
        rt::send<void>(receiver, action, sender, rt::Id {});
        break;
    }
    return true;
}

void UIControl::sendActionsForControlEvents(UIControlEvents events)
{
    UIMainThreadCheck mainThreadCheck("-[UIControl sendActionsForControlEvents:]");
    rt::Ref<UIControl> keep(this); // an action may release the control
    // Copied: actions may add or remove targets while they run.
    for (auto pair : std::vector(m_targets)) {
        if (!(pair.events & events))
            continue;
        rt::Id target = pair.target.lock();
        if (pair.hasTarget && !target)
            continue; // the target is gone: nobody to tell
        sendAction(pair.action, target);
    }
}

void UIControl::setEnabled(bool enabled)
{
    UIMainThreadCheck mainThreadCheck("-[UIControl setEnabled:]");
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        m_highlighted = false;
    stateDidChange();
}

void UIControl::setSelected(bool selected)
{
    UIMainThreadCheck mainThreadCheck("-[UIControl setSelected:]");
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted)
{
    UIMainThreadCheck mainThreadCheck("-[UIControl setHighlighted:]");
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned long UIControl::state() const
{
    unsigned long bits = UIControlStateNormal;
    if (!m_enabled)
        bits |= UIControlStateDisabled;
    if (m_highlighted)
        bits |= UIControlStateHighlighted;
    if (m_selected)
        bits |= UIControlStateSelected;
    return bits;
}

void UIControl::touchDown(CGPoint)
{
    if (!m_enabled)
        return;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchUp(CGPoint point)
{
    if (!m_enabled)
        return;
    setHighlighted(false);
    bool inside = pointInside(point, nullptr);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside | UIControlEventPrimaryActionTriggered
                                       : UIControlEventTouchUpOutside);
}

void UIControl::touchesBegan(const UITouchList& touches, UIEvent*)
{
    if (!touches.empty())
        touchDown(touches.front()->locationInView(this));
}

void UIControl::touchesMoved(const UITouchList& touches, UIEvent*)
{
    if (!m_enabled || touches.empty())
        return;
    bool inside = pointInside(touches.front()->locationInView(this), nullptr);
    bool wasInside = pointInside(touches.front()->previousLocationInView(this), nullptr);
    UIControlEvents events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (inside != wasInside)
        events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void UIControl::touchesEnded(const UITouchList& touches, UIEvent*)
{
    if (!touches.empty())
        touchUp(touches.front()->locationInView(this));
}

void UIControl::touchesCancelled(const UITouchList&, UIEvent*)
{
    if (!m_enabled)
        return;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer)
{
    // The control's own recognizers, and a control that would not act on the touch, leave the
    // answer as any view gives it.
    if (!recognizer || recognizer->view().get() == this || !m_enabled || !isUserInteractionEnabled())
        return UIView::gestureRecognizerShouldBegin(recognizer);
    if (auto* tap = dynamic_cast<UITapGestureRecognizer*>(recognizer)) {
        bool singleTap = tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
        if (singleTap && (dynamic_cast<UIButton*>(this) || dynamic_cast<UIPageControl*>(this)))
            return false;
    }
    if (auto* pan = dynamic_cast<UIPanGestureRecognizer*>(recognizer);
        pan && pan->numberOfTouches() == 1 && dynamic_cast<UISlider*>(this)) {
        // Only a drag along the track is the slider's; one across it still goes to the ancestor.
        CGPoint moved = pan->translationInView(this);
        if (std::abs(moved.x) >= std::abs(moved.y))
            return false;
    }
    return UIView::gestureRecognizerShouldBegin(recognizer);
}

rt::Ref<UIView> ui::tap(UIView& root, CGPoint point)
{
    // The root is hit-tested in its own bounds, as a window is by the event system.
    rt::Ref<UIView> hit = root.hitTest(point, nullptr);
    if (auto control = rt::dynamicCast<UIControl>(hit); control && control->isEnabled()) {
        CGPoint local = root.convertPointToView(point, control.get());
        control->touchDown(local);
        control->touchUp(local);
    }
    return hit;
}

namespace {
void sendActionOf(UIControl* self, rt::SEL action, rt::Object* target, rt::Object*)
{
    self->sendAction(action, rt::Id(target));
}
} // namespace

RT_IMPLEMENT(UIControl)
{
    cls.method<&UIControl::addTarget>("addTarget:action:forControlEvents:");
    cls.method<&UIControl::removeTarget>("removeTarget:action:forControlEvents:");
    cls.method<&sendActionOf>("sendAction:to:forEvent:");
    cls.method<&UIControl::sendActionsForControlEvents>("sendActionsForControlEvents:");
    cls.property<&UIControl::isEnabled, &UIControl::setEnabled>(
        "enabled", rt::Ownership::Assign, "isEnabled");
    cls.property<&UIControl::isSelected, &UIControl::setSelected>(
        "selected", rt::Ownership::Assign, "isSelected");
    cls.property<&UIControl::isHighlighted, &UIControl::setHighlighted>(
        "highlighted", rt::Ownership::Assign, "isHighlighted");
    cls.property<&UIControl::state>("state");
}
