#include "platform/uikit/UIResponder.h"

#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIView.h"

namespace {
rt::Weak<UIResponder>& firstResponderSlot()
{
    static rt::Weak<UIResponder> slot;
    return slot;
}
} // namespace

thread_local bool t_forced = false;
// Set while the old first responder resigns for a new one, so the keyboard is not taken down
// between two views that both type.
thread_local bool t_switching = false;

bool UIResponder::isResignationForced()
{
    return t_forced;
}

bool UIResponder::forceResignFirstResponder()
{
    auto first = currentFirstResponder();
    if (!first)
        return true;
    bool saved = t_forced;
    t_forced = true;
    bool resigned = first->resignFirstResponder();
    t_forced = saved;
    return resigned;
}

rt::Ref<UIResponder> UIResponder::currentFirstResponder()
{
    return firstResponderSlot().lock();
}

bool UIResponder::isFirstResponder() const
{
    return currentFirstResponder().get() == this;
}

bool UIResponder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // A view becomes first only inside a window.
    if (auto view = dynamic_cast<const UIView*>(this); view && !view->window())
        return false;
    rt::Ref<UIResponder> self(this);
    rt::Ref<UIResponder> old = currentFirstResponder();
    if (old) {
        bool saved = t_switching;
        t_switching = true;
        bool resigned = old->resignFirstResponder();
        t_switching = saved;
        if (!resigned)
            return false;
    }
    // The old responder's resignation may have made another one first.
    if (auto other = currentFirstResponder(); other && other != self)
        return false;
    firstResponderSlot() = rt::Weak<UIResponder>(self);
    didBecomeFirstResponder();
    if (isFirstResponder())
        UIKeyboard::shared().firstResponderChanged(takesKeyboardInput());
    return true;
}

bool UIResponder::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!t_forced && !canResignFirstResponder())
        return false;
    rt::Ref<UIResponder> self(this);
    bool hadKeyboard = takesKeyboardInput();
    firstResponderSlot() = rt::Weak<UIResponder>();
    didResignFirstResponder();
    if (hadKeyboard && !t_switching && !currentFirstResponder())
        UIKeyboard::shared().firstResponderChanged(false);
    return true;
}

RT_IMPLEMENT(UIResponder)
{
    cls.method<&UIResponder::canBecomeFirstResponder>("canBecomeFirstResponder");
    cls.method<&UIResponder::canResignFirstResponder>("canResignFirstResponder");
    cls.method<&UIResponder::becomeFirstResponder>("becomeFirstResponder");
    cls.method<&UIResponder::resignFirstResponder>("resignFirstResponder");
    cls.method<&UIResponder::isFirstResponder>("isFirstResponder");
}
