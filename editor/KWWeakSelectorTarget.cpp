#include "editor/KWWeakSelectorTarget.h"

#include "platform/runtime/Message.h"

KWWeakSelectorTarget::KWWeakSelectorTarget(const rt::Id& target, rt::SEL targetSelector)
    : m_target(target)
    , m_targetSelector(targetSelector)
{
}

rt::SEL KWWeakSelectorTarget::handleSelector()
{
    static const rt::SEL selector = rt::sel("sendMessageToTarget:");
    return selector;
}

bool KWWeakSelectorTarget::sendMessageToTarget(const rt::Id& sender)
{
    rt::Id target = m_target.lock();
    if (!target)
        return false;
    if (m_targetSelector && rt::respondsTo(target, m_targetSelector)) {
        if (m_targetSelector->argumentCount == 0)
            rt::send<void>(target, m_targetSelector);
        else
            rt::send<void>(target, m_targetSelector, sender);
    }
    return true;
}

namespace {
rt::SEL kwWeakSelectorTargetHandleSelector(const KWWeakSelectorTarget*)
{
    return KWWeakSelectorTarget::handleSelector();
}
} // namespace

RT_IMPLEMENT(KWWeakSelectorTarget)
{
    cls.method<&KWWeakSelectorTarget::target>("target");
    cls.method<&KWWeakSelectorTarget::targetSelector>("targetSelector");
    cls.method<&kwWeakSelectorTargetHandleSelector>("handleSelector");
    cls.method<&KWWeakSelectorTarget::sendMessageToTarget>("sendMessageToTarget:");
}
