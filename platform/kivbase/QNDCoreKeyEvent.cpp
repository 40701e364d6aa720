#include "platform/kivbase/QNDCoreKeyEvent.h"

#include "platform/runtime/Message.h"

void QNDCoreKeyEventDelegate::addDelegate(const rt::Id& delegate)
{
    if (!delegate)
        return;
    for (auto& held : live()) {
        if (held == delegate)
            return;
    }
    m_delegates.emplace_back(delegate);
}

void QNDCoreKeyEventDelegate::removeDelegate(const rt::Object* delegate)
{
    std::erase_if(m_delegates, [&](auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == delegate;
    });
}

std::vector<rt::Id> QNDCoreKeyEventDelegate::live()
{
    std::erase_if(m_delegates, [](auto& weak) { return !weak.lock(); });
    std::vector<rt::Id> out;
    for (auto& weak : m_delegates)
        out.push_back(weak.lock());
    return out;
}

bool QNDCoreKeyEventDelegate::handleKeyEvent(long type, const rt::Id& args)
{
    auto selector = rt::sel("handleKeyEvent:withArgs:");
    for (auto& delegate : live()) {
        if (rt::respondsTo(delegate.get(), selector) && rt::send<bool>(delegate, selector, type, args))
            return true;
    }
    return false;
}

void QNDCoreKeyEventDelegate::handleWebviewLoaded()
{
    auto selector = rt::sel("handleWebviewLoaded");
    for (auto& delegate : live()) {
        if (rt::respondsTo(delegate.get(), selector))
            rt::send(delegate, selector);
    }
}

RT_IMPLEMENT(QNDCoreKeyEventDelegate)
{
    cls.method<&QNDCoreKeyEventDelegate::addDelegate>("addDelegate:");
    cls.method<&QNDCoreKeyEventDelegate::removeDelegate>("removeDelegate:");
}
