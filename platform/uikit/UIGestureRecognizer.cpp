#include "platform/uikit/UIGestureRecognizer.h"

#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"

#include <algorithm>

namespace {

bool isRecognized(UIGestureRecognizerState state)
{
    return state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged
        || state == UIGestureRecognizerStateEnded;
}

bool isOver(UIGestureRecognizerState state)
{
    return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled
        || state == UIGestureRecognizerStateFailed;
}

bool listed(const UIGestureRecognizer& other, const std::vector<rt::Ref<UIGestureRecognizer>>& requirements)
{
    return std::any_of(
        requirements.begin(), requirements.end(), [&](const auto& each) { return each.get() == &other; });
}

} // namespace

UIGestureRecognizer::~UIGestureRecognizer() = default;

rt::Ref<UIGestureRecognizer> UIGestureRecognizer::initWithTarget(const rt::Id& target, rt::SEL action)
{
    if (target && action)
        addTarget(target, action);
    return rt::Ref<UIGestureRecognizer>(this);
}

void UIGestureRecognizer::addTarget(const rt::Id& target, rt::SEL action)
{
    if (!target || !action)
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[UIGestureRecognizer addTarget:action:]: target and action must not be nil");
    for (const auto& pair : m_targets) {
        if (pair.action == action && pair.target.lock() == target)
            return;
    }
    m_targets.push_back({ rt::Weak<rt::Object>(target), action });
}

void UIGestureRecognizer::removeTarget(const rt::Id& target, rt::SEL action)
{
    std::erase_if(m_targets, [&](const TargetAction& pair) {
        return (!target || pair.target.lock() == target) && (!action || pair.action == action);
    });
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled || !m_active)
        return;
    if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (m_state == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
    m_touches.clear();
    UIGestureEnvironment::shared().sweep();
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const rt::Ref<UIGestureRecognizer>& other)
{
    if (!other || other.get() == this)
        return;
    m_failureRequirements.push_back(rt::Weak<UIGestureRecognizer>(other));
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const
{
    if (m_touches.empty()) {
        auto root = m_lastRoot.lock();
        if (!root)
            return m_lastLocation;
        return root->convertPointToView(m_lastLocation, view);
    }
    CGPoint sum {};
    for (const auto& touch : m_touches) {
        CGPoint p = touch->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    double n = double(m_touches.size());
    return { sum.x / n, sum.y / n };
}

CGPoint UIGestureRecognizer::locationOfTouchInView(unsigned long index, const UIView* view) const
{
    if (index >= m_touches.size())
        throw rt::Exception("NSRangeException",
            "-[UIGestureRecognizer locationOfTouch:inView:]: index (" + std::to_string(index)
                + ") beyond bounds (" + std::to_string(m_touches.size()) + ")");
    return m_touches[index]->locationInView(view);
}

bool UIGestureRecognizer::canPreventGestureRecognizer(const UIGestureRecognizer*) const
{
    return true;
}

bool UIGestureRecognizer::canBePreventedByGestureRecognizer(const UIGestureRecognizer*) const
{
    return true;
}

void UIGestureRecognizer::attachToView(UIView* view)
{
    m_view = rt::Weak<UIView>(rt::Ref<UIView>(view));
}

void UIGestureRecognizer::touchesBegan(const UITouchList&, UIEvent*) { }
void UIGestureRecognizer::touchesMoved(const UITouchList&, UIEvent*) { }
void UIGestureRecognizer::touchesEnded(const UITouchList&, UIEvent*) { }
void UIGestureRecognizer::touchesCancelled(const UITouchList&, UIEvent*)
{
    if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (m_state == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UIGestureRecognizer::reset()
{
    m_state = UIGestureRecognizerStatePossible;
    m_pending = UIGestureRecognizerStatePossible;
}

void UIGestureRecognizer::ignoreTouch(UITouch* touch, UIEvent*)
{
    std::erase_if(m_touches, [&](const rt::Ref<UITouch>& each) { return each.get() == touch; });
}

void UIGestureRecognizer::sendActions()
{
    rt::Ref<UIGestureRecognizer> self(this);
    auto targets = m_targets;
    for (const auto& pair : targets) {
        rt::Id target = pair.target.lock();
        if (!target)
            continue;
        if (pair.action->argumentCount == 0)
            rt::send<void>(target, pair.action);
        else
            rt::send<void>(target, pair.action, self);
    }
}

void UIGestureRecognizer::applyState(UIGestureRecognizerState state)
{
    m_state = state;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state)
{
    rt::Ref<UIGestureRecognizer> self(this);
    auto& environment = UIGestureEnvironment::shared();
    if (m_state == UIGestureRecognizerStatePossible
        && (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded)) {
        if (environment.mustFail(*this)) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
        if (environment.waitsForFailure(*this)) {
            m_pending = state;
            return;
        }
        m_pending = UIGestureRecognizerStatePossible;
        if (!environment.mayBegin(*this)) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
        applyState(state);
        environment.didRecognize(*this);
        sendActions();
        return;
    }
    if (state == UIGestureRecognizerStateFailed) {
        if (m_state == UIGestureRecognizerStateFailed)
            return;
        applyState(state);
        m_pending = UIGestureRecognizerStatePossible;
        environment.didFail(*this);
        return;
    }
    if (state == UIGestureRecognizerStatePossible) {
        reset();
        return;
    }
    // Changes, ends and cancellations of a gesture under way.
    if (m_state != UIGestureRecognizerStateBegan && m_state != UIGestureRecognizerStateChanged)
        return;
    applyState(state);
    sendActions();
}

// MARK: The environment

UIGestureEnvironment& UIGestureEnvironment::shared()
{
    static UIGestureEnvironment environment;
    return environment;
}

void UIGestureEnvironment::enroll(const rt::Ref<UIGestureRecognizer>& recognizer)
{
    if (recognizer->m_active)
        return;
    recognizer->m_active = true;
    m_active.push_back(recognizer);
}

namespace {

std::vector<rt::Ref<UIGestureRecognizer>> requirementsOf(
    const UIGestureRecognizer& recognizer, const std::vector<rt::Weak<UIGestureRecognizer>>& weak)
{
    (void)recognizer;
    std::vector<rt::Ref<UIGestureRecognizer>> list;
    for (const auto& each : weak) {
        if (auto strong = each.lock())
            list.push_back(strong);
    }
    return list;
}

} // namespace

bool UIGestureEnvironment::simultaneous(const UIGestureRecognizer& a, const UIGestureRecognizer& b)
{
    static const rt::SEL ask
        = rt::sel("gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
    auto askDelegate = [&](const UIGestureRecognizer& first, const UIGestureRecognizer& second) {
        rt::Id delegate = first.delegate();
        return delegate && rt::respondsTo(delegate, ask)
            && rt::send<bool>(delegate, ask,
                rt::Ref<UIGestureRecognizer>(const_cast<UIGestureRecognizer*>(&first)),
                rt::Ref<UIGestureRecognizer>(const_cast<UIGestureRecognizer*>(&second)));
    };
    return askDelegate(a, b) || askDelegate(b, a);
}

bool UIGestureEnvironment::mayBegin(UIGestureRecognizer& recognizer) const
{
    static const rt::SEL shouldBegin = rt::sel("gestureRecognizerShouldBegin:");
    rt::Ref<UIGestureRecognizer> self(&recognizer);
    rt::Id delegate = recognizer.delegate();
    if (delegate && rt::respondsTo(delegate, shouldBegin) && !rt::send<bool>(delegate, shouldBegin, self))
        return false;
    auto owner = recognizer.view();
    if (owner && !owner->gestureRecognizerShouldBegin(&recognizer))
        return false;
    // Every view between the touch and the recognizer's view may keep the gesture from an
    // ancestor: a control as its own default action (a tap on a button inside a view that
    // recognizes taps), any view that wants the whole gesture for its touch handlers. Plain views
    // answer YES, so only views that override the question change anything.
    for (const auto& touch : recognizer.trackedTouches()) {
        auto touched = touch->view();
        if (!owner || !touched || touched == owner || !touched->isDescendantOfView(owner.get()))
            continue;
        for (auto view = touched; view && view != owner; view = view->superview()) {
            if (!view->gestureRecognizerShouldBegin(&recognizer))
                return false;
        }
    }
    auto active = m_active;
    for (const auto& other : active) {
        if (other.get() == &recognizer || !isRecognized(other->state()))
            continue;
        // A discrete gesture that already ended no longer holds the others back once its touches
        // are gone.
        if (other->state() == UIGestureRecognizerStateEnded && other->m_touches.empty())
            continue;
        if (!simultaneous(recognizer, *other) && other->canPreventGestureRecognizer(&recognizer)
            && recognizer.canBePreventedByGestureRecognizer(other.get()))
            return false;
    }
    return true;
}

bool UIGestureEnvironment::waitsForFailure(const UIGestureRecognizer& recognizer) const
{
    for (const auto& required : requirementsOf(recognizer, recognizer.m_failureRequirements)) {
        if (required->m_active && required->state() == UIGestureRecognizerStatePossible)
            return true;
    }
    return false;
}

bool UIGestureEnvironment::mustFail(const UIGestureRecognizer& recognizer) const
{
    for (const auto& required : requirementsOf(recognizer, recognizer.m_failureRequirements)) {
        if (required->m_active && isRecognized(required->state()))
            return true;
    }
    return false;
}

namespace {
// A touch of its own for a delivery after its sequence has moved on.
rt::Ref<UIEvent> eventFor(const rt::Ref<UITouch>& touch)
{
    auto event = rt::make<UIEvent>();
    event->addTouch(touch);
    event->setTimestamp(UITouchTimestampNow());
    return event;
}
} // namespace

void UIGestureEnvironment::didRecognize(UIGestureRecognizer& recognizer)
{
    // The views lose their touches first, so no end held for the recognizer slips out when the
    // others fail below.
    if (recognizer.cancelsTouchesInView()) {
        auto touches = recognizer.m_touches;
        for (const auto& touch : touches)
            UITouchCancelForView(*touch);
        auto held = m_heldEnds;
        for (const auto& touch : held) {
            const auto& seen = touch->gestureRecognizers();
            if (std::any_of(
                    seen.begin(), seen.end(), [&](const auto& each) { return each.get() == &recognizer; })) {
                std::erase(m_heldEnds, touch);
                UITouchCancelForView(*touch, eventFor(touch).get());
            }
        }
    }
    auto active = m_active;
    for (const auto& other : active) {
        if (other.get() == &recognizer || other->state() != UIGestureRecognizerStatePossible)
            continue;
        bool waitsOnIt = listed(recognizer, requirementsOf(*other, other->m_failureRequirements));
        if (waitsOnIt
            || (!simultaneous(recognizer, *other) && recognizer.canPreventGestureRecognizer(other.get())
                && other->canBePreventedByGestureRecognizer(&recognizer)))
            other->setState(UIGestureRecognizerStateFailed);
    }
}

bool UIGestureEnvironment::holdsEnd(const UITouch& touch)
{
    for (const auto& recognizer : touch.gestureRecognizers()) {
        if (recognizer->m_active && recognizer->delaysTouchesEnded() && recognizer->isEnabled()
            && recognizer->state() == UIGestureRecognizerStatePossible)
            return true;
    }
    return false;
}

void UIGestureEnvironment::holdEnd(rt::Ref<UITouch> touch)
{
    m_heldEnds.push_back(std::move(touch));
}

void UIGestureEnvironment::releaseEnds()
{
    auto held = m_heldEnds;
    for (const auto& touch : held) {
        if (holdsEnd(*touch))
            continue;
        std::erase(m_heldEnds, touch);
        if (touch->m_viewDone || !touch->m_view)
            continue;
        touch->m_viewDone = true;
        rt::Ref<UIView> view = touch->m_view;
        view->touchesEnded({ touch }, eventFor(touch).get());
    }
}

void UIGestureEnvironment::didFail(UIGestureRecognizer& recognizer)
{
    auto active = m_active;
    for (const auto& other : active) {
        if (other.get() == &recognizer || other->m_pending == UIGestureRecognizerStatePossible)
            continue;
        if (!listed(recognizer, requirementsOf(*other, other->m_failureRequirements)))
            continue;
        if (waitsForFailure(*other))
            continue;
        auto wish = other->m_pending;
        other->m_pending = UIGestureRecognizerStatePossible;
        other->setState(wish);
    }
    sweep();
    releaseEnds();
}

void UIGestureEnvironment::sweep()
{
    if (m_sweeping)
        return;
    m_sweeping = true;
    // Recognizers left with no touches that are not waiting for more have failed.
    for (bool again = true; again;) {
        again = false;
        auto active = m_active;
        for (const auto& recognizer : active) {
            if (recognizer->m_touches.empty() && recognizer->state() == UIGestureRecognizerStatePossible
                && recognizer->m_pending == UIGestureRecognizerStatePossible
                && !recognizer->awaitsMoreTouches()) {
                m_sweeping = false;
                recognizer->setState(UIGestureRecognizerStateFailed);
                m_sweeping = true;
                again = true;
            }
        }
    }
    auto active = m_active;
    for (const auto& recognizer : active) {
        if (recognizer->m_touches.empty() && isOver(recognizer->state())) {
            std::erase(m_active, recognizer);
            recognizer->m_active = false;
            recognizer->reset();
        }
    }
    m_sweeping = false;
}

RT_IMPLEMENT(UIGestureRecognizer)
{
    cls.method<&UIGestureRecognizer::initWithTarget>("initWithTarget:action:");
    cls.method<&UIGestureRecognizer::addTarget>("addTarget:action:");
    cls.method<&UIGestureRecognizer::removeTarget>("removeTarget:action:");
    cls.method<&UIGestureRecognizer::state>("state");
    cls.property<&UIGestureRecognizer::view>("view", rt::Ownership::Weak);
    cls.property<&UIGestureRecognizer::isEnabled, &UIGestureRecognizer::setEnabled>(
        "enabled", rt::Ownership::Assign, "isEnabled");
    cls.property<&UIGestureRecognizer::cancelsTouchesInView, &UIGestureRecognizer::setCancelsTouchesInView>(
        "cancelsTouchesInView");
    cls.property<&UIGestureRecognizer::delaysTouchesBegan, &UIGestureRecognizer::setDelaysTouchesBegan>(
        "delaysTouchesBegan");
    cls.property<&UIGestureRecognizer::delaysTouchesEnded, &UIGestureRecognizer::setDelaysTouchesEnded>(
        "delaysTouchesEnded");
    cls.property<&UIGestureRecognizer::delegate, &UIGestureRecognizer::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.method<&UIGestureRecognizer::requireGestureRecognizerToFail>("requireGestureRecognizerToFail:");
    cls.method<&UIGestureRecognizer::locationInView>("locationInView:");
    cls.method<&UIGestureRecognizer::numberOfTouches>("numberOfTouches");
    cls.method<&UIGestureRecognizer::locationOfTouchInView>("locationOfTouch:inView:");
}
