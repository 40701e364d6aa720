#include "platform/uikit/UIPasteboard.h"

rt::Ref<UIPasteboard> UIPasteboard::generalPasteboard()
{
    static rt::Ref<UIPasteboard> general = rt::make<UIConcretePasteboard>();
    return general;
}

rt::Ref<NSString> UIPasteboard::string() const
{
    std::lock_guard guard(m_lock);
    return m_string;
}

void UIPasteboard::setString(rt::Ref<NSString> text)
{
    // A copy, so a mutable text changed later does not change the pasteboard.
    auto copied = text ? text->copy() : nullptr;
    std::lock_guard guard(m_lock);
    m_string = std::move(copied);
}

RT_IMPLEMENT(UIPasteboard)
{
    cls.classMethod<&UIPasteboard::generalPasteboard>("generalPasteboard");
    cls.property<&UIPasteboard::string, &UIPasteboard::setString>("string", rt::Ownership::Copy);
}

RT_IMPLEMENT(UIConcretePasteboard) { }
