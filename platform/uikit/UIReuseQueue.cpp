#include "platform/uikit/UIReuseQueue.h"

#include "platform/runtime/Exception.h"

void UIReuseQueue::registerClass(const std::string& identifier, rt::Class* cls)
{
    if (cls)
        m_classes[identifier] = cls;
    else
        m_classes.erase(identifier);
}

rt::Class* UIReuseQueue::registeredClass(const std::string& identifier) const
{
    auto found = m_classes.find(identifier);
    return found == m_classes.end() ? nullptr : found->second;
}

void UIReuseQueue::enqueue(const std::string& identifier, rt::Ref<UIView> view)
{
    m_waiting[identifier].push_back(std::move(view));
}

rt::Ref<UIView> UIReuseQueue::take(const std::string& identifier)
{
    auto found = m_waiting.find(identifier);
    if (found == m_waiting.end() || found->second.empty())
        return nullptr;
    rt::Ref<UIView> view = std::move(found->second.back());
    found->second.pop_back();
    return view;
}

size_t UIReuseQueue::waiting(const std::string& identifier) const
{
    auto found = m_waiting.find(identifier);
    return found == m_waiting.end() ? 0 : found->second.size();
}

void UIReuseQueueRaiseUnregistered(const char* kind, const std::string& identifier)
{
    throw rt::Exception(rt::kInternalInconsistencyException,
        std::string("could not dequeue a view of kind: ") + kind + " with identifier " + identifier
            + " - must register a nib or a class for the identifier or connect a prototype cell in a "
              "storyboard");
}
