// A display link's target that reaches the real target through a weak reference, so that the
// link (which keeps its target) does not keep the view alive.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/runtime/Selector.h"

class KWWeakSelectorTarget : public rt::Object {
    RT_CLASS(KWWeakSelectorTarget, rt::Object)
public:
    KWWeakSelectorTarget() = default;
    KWWeakSelectorTarget(const rt::Id& target, rt::SEL targetSelector);

    rt::Id target() const { return m_target.lock(); }
    rt::SEL targetSelector() const { return m_targetSelector; }
    // Always "sendMessageToTarget:".
    static rt::SEL handleSelector();

    // Sends targetSelector to the target (with `sender` when the selector takes an argument) when
    // the target still exists and answers it; answers whether the target still exists.
    bool sendMessageToTarget(const rt::Id& sender);

private:
    rt::Weak<rt::Object> m_target;
    rt::SEL m_targetSelector {};
};
