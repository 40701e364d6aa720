#include "platform/uikit/UITouch.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSSet.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <chrono>

double UITouchTimestampNow()
{
    return std::chrono::duration<double>(dsp::Clock::now().time_since_epoch()).count();
}

rt::Ref<NSSet> UITouchSet(const UITouchList& touches)
{
    return rt::make<NSSet>(std::vector<rt::Id>(touches.begin(), touches.end()));
}

namespace {

UITouchList touchList(const NSSet* set)
{
    UITouchList list;
    if (!set)
        return list;
    for (const rt::Id& item : *set) {
        if (auto touch = rt::dynamicCast<UITouch>(item))
            list.push_back(touch);
    }
    return list;
}

} // namespace

// MARK: UITouch

UITouch::UITouch() = default;
UITouch::~UITouch() = default;

rt::Ref<UIView> UITouch::window() const
{
    return m_root ? m_root->window() : nullptr;
}

CGPoint UITouch::locationInView(const UIView* view) const
{
    return m_root ? m_root->convertPointToView(m_location, view) : m_location;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const
{
    return m_root ? m_root->convertPointToView(m_previousLocation, view) : m_previousLocation;
}

void UITouch::beginAt(const rt::Ref<UIView>& root, CGPoint point, double timestamp, unsigned long tapCount)
{
    m_root = root;
    m_phase = UITouchPhaseBegan;
    m_location = m_previousLocation = point;
    m_timestamp = timestamp;
    m_tapCount = tapCount ? tapCount : 1;
}

void UITouch::moveTo(CGPoint point, double timestamp)
{
    m_previousLocation = m_location;
    m_location = point;
    m_timestamp = timestamp;
    m_phase = point == m_previousLocation ? UITouchPhaseStationary : UITouchPhaseMoved;
}

void UITouch::end(double timestamp)
{
    m_previousLocation = m_location;
    m_timestamp = timestamp;
    m_phase = UITouchPhaseEnded;
}

void UITouch::cancel(double timestamp)
{
    m_previousLocation = m_location;
    m_timestamp = timestamp;
    m_phase = UITouchPhaseCancelled;
}

// MARK: UIEvent

rt::Ref<NSSet> UIEvent::allTouches() const
{
    return UITouchSet(m_touches);
}

UITouchList UIEvent::touchesForView(const UIView* view) const
{
    UITouchList list;
    for (const auto& touch : m_touches) {
        if (touch->view().get() == view)
            list.push_back(touch);
    }
    return list;
}

rt::Ref<NSSet> UIEvent::touchesForViewSet(const UIView* view) const
{
    return UITouchSet(touchesForView(view));
}

UITouchList UIEvent::touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const
{
    UITouchList list;
    for (const auto& touch : m_touches) {
        const auto& recognizers = touch->gestureRecognizers();
        if (std::any_of(recognizers.begin(), recognizers.end(),
                [&](const auto& each) { return each.get() == recognizer; }))
            list.push_back(touch);
    }
    return list;
}

void UIEvent::addTouch(rt::Ref<UITouch> touch)
{
    if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end())
        m_touches.push_back(std::move(touch));
}

void UIEvent::removeFinishedTouches()
{
    std::erase_if(m_touches, [](const rt::Ref<UITouch>& touch) {
        return touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled;
    });
}

// MARK: Routing

class UITouchRouter final {
public:
    static void send(UIView& root, UIEvent& event);
    // Tells the touch's view that it is cancelled, unless the view is done with it.
    static void cancelForView(UITouch& touch, UIEvent* event);

private:
    static void begin(UIView& root, UIEvent& event, UITouch& touch);
    static void deliverToRecognizers(UIEvent& event, const UITouchList& changed);
    static void deliverToViews(UIEvent& event, const UITouchList& changed);
};

namespace {
UIEvent* g_currentEvent { nullptr };
}

void UITouchRouter::cancelForView(UITouch& touch, UIEvent* event)
{
    if (touch.m_viewDone)
        return;
    touch.m_viewDone = true;
    if (!touch.m_viewBegan || !touch.m_view)
        return;
    rt::Ref<UIEvent> fallback;
    if (!event) {
        event = g_currentEvent;
        if (!event) {
            fallback = rt::make<UIEvent>();
            event = fallback.get();
        }
    }
    rt::Ref<UIView> view = touch.m_view;
    view->touchesCancelled({ rt::Ref<UITouch>(&touch) }, event);
}

void UITouchRouter::begin(UIView& root, UIEvent& event, UITouch& touch)
{
    rt::Ref<UIView> hit = root.hitTest(touch.m_location, rt::Id(&event));
    touch.m_view = hit;
    if (!hit) {
        touch.m_viewDone = true;
        return;
    }
    // Exclusive views keep fingers apart: the new finger goes nowhere at all.
    for (const auto& other : event.touches()) {
        if (other.get() == &touch || !other->m_view || other->m_phase == UITouchPhaseBegan)
            continue;
        if (other->m_view != hit && (hit->isExclusiveTouch() || other->m_view->isExclusiveTouch())) {
            touch.m_view = nullptr;
            touch.m_viewDone = true;
            return;
        }
    }
    // A view without multiple touch sees only its first finger; its recognizers see all of them.
    if (!hit->isMultipleTouchEnabled()) {
        for (const auto& other : event.touches()) {
            if (other.get() != &touch && other->m_view == hit && other->m_viewBegan && !other->m_viewDone)
                touch.m_viewDone = true;
        }
    }
    // A scroll view may keep its content from seeing the touch.
    for (rt::Ref<UIView> above = hit->superview(); above; above = above->superview()) {
        if (auto scroll = rt::dynamicCast<UIScrollView>(above)) {
            if (!scroll->touchesShouldBegin({ rt::Ref<UITouch>(&touch) }, &event, hit.get()))
                touch.m_viewDone = true;
        }
    }
    auto& environment = UIGestureEnvironment::shared();
    static const rt::SEL shouldReceive = rt::sel("gestureRecognizer:shouldReceiveTouch:");
    for (rt::Ref<UIView> view = hit; view; view = view->superview()) {
        auto recognizers = view->gestureRecognizers();
        for (const auto& recognizer : recognizers) {
            if (!recognizer->isEnabled())
                continue;
            auto state = recognizer->state();
            if (recognizer->m_active
                && (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled
                    || state == UIGestureRecognizerStateFailed))
                continue;
            rt::Id delegate = recognizer->delegate();
            if (delegate && rt::respondsTo(delegate, shouldReceive)
                && !rt::send<bool>(delegate, shouldReceive, recognizer, rt::Ref<UITouch>(&touch)))
                continue;
            touch.m_recognizers.push_back(recognizer);
            recognizer->m_touches.push_back(rt::Ref<UITouch>(&touch));
            environment.enroll(recognizer);
        }
    }
}

void UITouchRouter::deliverToRecognizers(UIEvent& event, const UITouchList& changed)
{
    auto recognizers = UIGestureEnvironment::shared().active();
    for (const auto& recognizer : recognizers) {
        UITouchList phases[5];
        for (const auto& touch : changed) {
            if (std::find(recognizer->m_touches.begin(), recognizer->m_touches.end(), touch)
                != recognizer->m_touches.end())
                phases[touch->phase()].push_back(touch);
        }
        bool any = false;
        for (const auto& list : phases)
            any = any || !list.empty();
        if (!any)
            continue;
        recognizer->m_lastTouchTime = event.timestamp();
        recognizer->m_lastLocation = recognizer->locationInView(nullptr);
        recognizer->m_lastRoot = rt::Weak<UIView>(changed.front()->root());
        auto live = [&] {
            auto state = recognizer->state();
            return recognizer->isEnabled()
                && (state == UIGestureRecognizerStatePossible || state == UIGestureRecognizerStateBegan
                    || state == UIGestureRecognizerStateChanged);
        };
        if (!phases[UITouchPhaseBegan].empty() && live())
            recognizer->touchesBegan(phases[UITouchPhaseBegan], &event);
        if (!phases[UITouchPhaseMoved].empty() && live())
            recognizer->touchesMoved(phases[UITouchPhaseMoved], &event);
        if (!phases[UITouchPhaseEnded].empty() && live())
            recognizer->touchesEnded(phases[UITouchPhaseEnded], &event);
        if (!phases[UITouchPhaseCancelled].empty() && live())
            recognizer->touchesCancelled(phases[UITouchPhaseCancelled], &event);
        recognizer->m_lastLocation = recognizer->locationInView(nullptr);
        std::erase_if(recognizer->m_touches, [](const rt::Ref<UITouch>& touch) {
            return touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled;
        });
    }
}

void UITouchRouter::deliverToViews(UIEvent& event, const UITouchList& changed)
{
    for (int phase : { UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled }) {
        // Grouped by view, in the order the views first appear.
        std::vector<std::pair<rt::Ref<UIView>, UITouchList>> groups;
        for (const auto& touch : changed) {
            if (touch->m_phase != phase || touch->m_viewDone || !touch->m_view)
                continue;
            if (phase != UITouchPhaseBegan && !touch->m_viewBegan)
                continue;
            if (phase == UITouchPhaseBegan)
                touch->m_viewBegan = true;
            // A recognizer still deciding that delays ends keeps the end from the view until it
            // fails (then the end comes) or recognizes (then a cancel does).
            if (phase == UITouchPhaseEnded && UIGestureEnvironment::holdsEnd(*touch)) {
                UIGestureEnvironment::shared().holdEnd(touch);
                continue;
            }
            auto group = std::find_if(
                groups.begin(), groups.end(), [&](const auto& each) { return each.first == touch->m_view; });
            if (group == groups.end())
                groups.push_back({ touch->m_view, { touch } });
            else
                group->second.push_back(touch);
        }
        for (auto& [view, touches] : groups) {
            switch (phase) {
            case UITouchPhaseBegan:
                view->touchesBegan(touches, &event);
                break;
            case UITouchPhaseMoved:
                view->touchesMoved(touches, &event);
                break;
            case UITouchPhaseEnded:
                view->touchesEnded(touches, &event);
                break;
            default:
                view->touchesCancelled(touches, &event);
                break;
            }
            if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
                for (const auto& touch : touches)
                    touch->m_viewDone = true;
            }
        }
    }
}

void UITouchRouter::send(UIView& root, UIEvent& event)
{
    rt::Ref<UIView> keepRoot(&root);
    rt::Ref<UIEvent> keepEvent(&event);
    UIEvent* outer = g_currentEvent;
    g_currentEvent = &event;
    UITouchList changed;
    for (const auto& touch : event.touches()) {
        if (touch->m_phase != UITouchPhaseStationary)
            changed.push_back(touch);
    }
    for (const auto& touch : changed) {
        if (touch->m_phase == UITouchPhaseBegan && !touch->m_view && !touch->m_viewDone)
            begin(root, event, *touch);
    }
    deliverToRecognizers(event, changed);
    deliverToViews(event, changed);
    UIGestureEnvironment::shared().sweep();
    UIGestureEnvironment::shared().releaseEnds();
    g_currentEvent = outer;
}

void UISendTouchEvent(UIView& root, UIEvent& event)
{
    UITouchRouter::send(root, event);
}

void UITouchCancelForView(UITouch& touch, UIEvent* event)
{
    UITouchRouter::cancelForView(touch, event);
}

// MARK: UIView's touch methods

namespace {

using TouchMethod = void (UIView::*)(const UITouchList&, UIEvent*);

void passOn(
    const UIView& view, TouchMethod method, const char* selector, const UITouchList& touches, UIEvent* event)
{
    rt::Id next = view.nextResponder();
    if (auto superview = rt::dynamicCast<UIView>(next)) {
        (superview.get()->*method)(touches, event);
        return;
    }
    rt::SEL sel = rt::sel(selector);
    if (next && rt::respondsTo(next, sel))
        rt::send<void>(next, sel, UITouchSet(touches), rt::Ref<UIEvent>(event));
}

} // namespace

void UIView::touchesBegan(const UITouchList& touches, UIEvent* event)
{
    passOn(*this, &UIView::touchesBegan, "touchesBegan:withEvent:", touches, event);
}

void UIView::touchesMoved(const UITouchList& touches, UIEvent* event)
{
    passOn(*this, &UIView::touchesMoved, "touchesMoved:withEvent:", touches, event);
}

void UIView::touchesEnded(const UITouchList& touches, UIEvent* event)
{
    passOn(*this, &UIView::touchesEnded, "touchesEnded:withEvent:", touches, event);
}

void UIView::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    passOn(*this, &UIView::touchesCancelled, "touchesCancelled:withEvent:", touches, event);
}

void UIView::addGestureRecognizer(const rt::Ref<UIGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    if (auto old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer);
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer)
        == m_gestureRecognizers.end())
        m_gestureRecognizers.push_back(recognizer);
    recognizer->attachToView(this);
}

void UIView::removeGestureRecognizer(const rt::Ref<UIGestureRecognizer>& recognizer)
{
    auto found = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (found == m_gestureRecognizers.end())
        return;
    rt::Ref<UIGestureRecognizer> keep = recognizer;
    m_gestureRecognizers.erase(found);
    // A recognizer taken off in the middle of a gesture stops there.
    if (keep->state() == UIGestureRecognizerStateBegan || keep->state() == UIGestureRecognizerStateChanged)
        keep->setState(UIGestureRecognizerStateCancelled);
    keep->attachToView(nullptr);
}

bool UIView::gestureRecognizerShouldBegin(UIGestureRecognizer*)
{
    return true;
}

// Bound from UIView's declaration: the selectors with the platform's sets.
void UIViewTouchesBegan(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event)
{
    self->touchesBegan(touchList(touches.get()), event);
}
void UIViewTouchesMoved(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event)
{
    self->touchesMoved(touchList(touches.get()), event);
}
void UIViewTouchesEnded(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event)
{
    self->touchesEnded(touchList(touches.get()), event);
}
void UIViewTouchesCancelled(UIView* self, const rt::Ref<NSSet>& touches, UIEvent* event)
{
    self->touchesCancelled(touchList(touches.get()), event);
}

RT_IMPLEMENT(UITouch)
{
    cls.method<&UITouch::phase>("phase");
    cls.method<&UITouch::tapCount>("tapCount");
    cls.method<&UITouch::timestamp>("timestamp");
    cls.method<&UITouch::view>("view");
    cls.method<&UITouch::window>("window");
    cls.method<&UITouch::locationInView>("locationInView:");
    cls.method<&UITouch::previousLocationInView>("previousLocationInView:");
    cls.method<&UITouch::gestureRecognizers>("gestureRecognizers");
}

RT_IMPLEMENT(UIEvent)
{
    cls.method<&UIEvent::type>("type");
    cls.method<&UIEvent::timestamp>("timestamp");
    cls.method<&UIEvent::allTouches>("allTouches");
    cls.method<&UIEvent::touchesForViewSet>("touchesForView:");
}
