// What lists share for reusing views: classes registered per reuse identifier, and the views
// that went off screen waiting, per identifier, to be handed out again.
#pragma once

#include "platform/runtime/Class.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <unordered_map>
#include <vector>

class UIReuseQueue final {
public:
    // A class of nothing forgets the identifier.
    void registerClass(const std::string& identifier, rt::Class* cls);
    rt::Class* registeredClass(const std::string& identifier) const;
    void enqueue(const std::string& identifier, rt::Ref<UIView> view);
    // A waiting view of the identifier, or nothing.
    rt::Ref<UIView> take(const std::string& identifier);
    size_t waiting(const std::string& identifier) const;
    // Makes a fresh instance of the registered class with its initialiser (`initializer` answers
    // the object); nothing without a registration.
    template <class Init> rt::Ref<UIView> make(const std::string& identifier, Init initializer) const
    {
        rt::Class* cls = registeredClass(identifier);
        if (!cls)
            return nullptr;
        rt::Id object = cls->alloc();
        if (!object)
            return nullptr;
        return rt::dynamicCast<UIView>(initializer(object));
    }

private:
    std::unordered_map<std::string, rt::Class*> m_classes;
    std::unordered_map<std::string, std::vector<rt::Ref<UIView>>> m_waiting;
};

// The platform's message when a list must dequeue an identifier nobody registered.
[[noreturn]] void UIReuseQueueRaiseUnregistered(const char* kind, const std::string& identifier);
