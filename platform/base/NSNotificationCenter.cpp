#include "platform/base/NSNotificationCenter.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <atomic>

struct NSNotificationCenter::Registration final {
    // What removeObserver compares: the observer object, or the token of a block registration.
    const void* identity { nullptr };
    rt::Weak<rt::Object> observer;
    rt::SEL selector { nullptr };
    rt::Id token;
    rt::Ref<rt::Block> block;
    std::function<void(NSNotification*)> callback;
    rt::Ref<NSString> name;
    const void* object { nullptr };
    std::atomic<bool> removed { false };

    bool isBlock() const { return token.get() != nullptr; }
    bool matches(const NSString* postedName, const void* postedObject) const
    {
        return (!name || (postedName && name->isEqualToString(postedName)))
            && (!object || object == postedObject);
    }
};

NSNotification::NSNotification(const rt::Ref<NSString>& name, rt::Id object, rt::Ref<NSDictionary> userInfo)
    : m_name { name ? name->copy() : nullptr }
    , m_object { std::move(object) }
    , m_userInfo { std::move(userInfo) }
{
}

rt::Ref<NSNotification> NSNotification::notificationWithName(
    const rt::Ref<NSString>& name, rt::Id object, rt::Ref<NSDictionary> userInfo)
{
    return rt::make<NSNotification>(name, std::move(object), std::move(userInfo));
}

std::string NSNotification::describe() const
{
    std::string out = "NSNotification {name = " + (m_name ? m_name->utf8() : std::string("(null)"));
    if (m_object)
        out += "; object = " + m_object->describe();
    if (m_userInfo)
        out += "; userInfo = " + m_userInfo->describe();
    return out + "}";
}

NSNotificationCenter::~NSNotificationCenter()
{
    std::vector<std::shared_ptr<Registration>> dropped;
    {
        std::lock_guard guard(m_lock);
        dropped.swap(m_registrations);
    }
    for (auto& registration : dropped)
        registration->removed = true;
}

NSNotificationCenter* NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter* instance
        = rt::make<NSNotificationCenter>().leakRef(); // lives for the process
    return instance;
}

void NSNotificationCenter::addObserver(
    rt::Object* observer, rt::SEL selector, const rt::Ref<NSString>& name, const rt::Object* object)
{
    if (!observer || !selector)
        return;
    auto registration = std::make_shared<Registration>();
    registration->identity = observer;
    registration->observer = rt::Weak<rt::Object>(observer);
    registration->selector = selector;
    registration->name = name ? name->copy() : nullptr;
    registration->object = object;
    std::lock_guard guard(m_lock);
    m_registrations.push_back(std::move(registration));
}

rt::Id NSNotificationCenter::addObserverForName(
    const rt::Ref<NSString>& name, const rt::Object* object, rt::Object*, rt::Ref<rt::Block> block)
{
    if (!block)
        return nullptr;
    auto registration = std::make_shared<Registration>();
    registration->token = rt::make<rt::Object>();
    registration->identity = registration->token.get();
    registration->block = std::move(block);
    registration->name = name ? name->copy() : nullptr;
    registration->object = object;
    rt::Id token = registration->token;
    std::lock_guard guard(m_lock);
    m_registrations.push_back(std::move(registration));
    return token;
}

rt::Id NSNotificationCenter::addObserverForName(
    const rt::Ref<NSString>& name, const rt::Object* object, std::function<void(NSNotification*)> callback)
{
    if (!callback)
        return nullptr;
    auto registration = std::make_shared<Registration>();
    registration->token = rt::make<rt::Object>();
    registration->identity = registration->token.get();
    registration->callback = std::move(callback);
    registration->name = name ? name->copy() : nullptr;
    registration->object = object;
    rt::Id token = registration->token;
    std::lock_guard guard(m_lock);
    m_registrations.push_back(std::move(registration));
    return token;
}

void NSNotificationCenter::removeWhere(const std::function<bool(const Registration&)>& predicate)
{
    // Removed registrations are destroyed after the lock is released: a block's captures may run
    // code (even removeObserver) as they go.
    std::vector<std::shared_ptr<Registration>> dropped;
    {
        std::lock_guard guard(m_lock);
        auto kept = m_registrations.begin();
        for (auto& registration : m_registrations) {
            if (predicate(*registration)) {
                registration->removed = true;
                dropped.push_back(std::move(registration));
            } else {
                *kept++ = std::move(registration);
            }
        }
        m_registrations.erase(kept, m_registrations.end());
    }
}

void NSNotificationCenter::removeObserver(const rt::Object* observer)
{
    if (!observer)
        return;
    removeWhere([observer](const Registration& registration) { return registration.identity == observer; });
}

void NSNotificationCenter::removeObserver(
    const rt::Object* observer, const NSString* name, const rt::Object* object)
{
    if (!observer)
        return;
    removeWhere([&](const Registration& registration) {
        return registration.identity == observer
            && (!name || (registration.name && registration.name->isEqualToString(name)))
            && (!object || registration.object == object);
    });
}

void NSNotificationCenter::postNotification(const NSNotification* notification)
{
    if (!notification)
        return;
    rt::Ref<NSNotification> posted(const_cast<NSNotification*>(notification));
    // The snapshot lets observers post, add and remove while this delivery runs.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard guard(m_lock);
        for (auto& registration : m_registrations) {
            if (registration->matches(notification->name().get(), notification->object().get()))
                targets.push_back(registration);
        }
    }
    bool sawDead = false;
    for (auto& registration : targets) {
        if (registration->removed)
            continue;
        if (registration->block) {
            registration->block->call<void>(posted);
            continue;
        }
        if (registration->callback) {
            registration->callback(posted.get());
            continue;
        }
        rt::Id observer = registration->observer.lock();
        if (!observer) {
            registration->removed = true;
            sawDead = true;
            continue;
        }
        if (registration->selector->argumentCount == 0)
            rt::send<void>(observer, registration->selector);
        else
            rt::send<void>(observer, registration->selector, posted);
    }
    if (sawDead)
        removeWhere([](const Registration& registration) { return registration.removed.load(); });
}

void NSNotificationCenter::postNotificationName(
    const rt::Ref<NSString>& name, rt::Id object, rt::Ref<NSDictionary> userInfo)
{
    auto notification = NSNotification::notificationWithName(name, std::move(object), std::move(userInfo));
    postNotification(notification.get());
}

void NSNotificationCenter::postNotificationName(
    std::string_view name, rt::Id object, rt::Ref<NSDictionary> userInfo)
{
    postNotificationName(nsstr(name), std::move(object), std::move(userInfo));
}

size_t NSNotificationCenter::registrationCount() const
{
    std::lock_guard guard(m_lock);
    return m_registrations.size();
}

namespace {
rt::Ref<NSNotification> notificationWithoutInfo(rt::Class*, NSString* name, rt::Object* object)
{
    return NSNotification::notificationWithName(rt::Ref<NSString>(name), rt::Id(object));
}

void postNameTo(NSNotificationCenter* self, NSString* name, rt::Object* object)
{
    self->postNotificationName(rt::Ref<NSString>(name), rt::Id(object));
}
} // namespace

RT_IMPLEMENT(NSNotification)
{
    cls.classMethod<&NSNotification::notificationWithName>("notificationWithName:object:userInfo:")
        .classMethod<&notificationWithoutInfo>("notificationWithName:object:");
    cls.method<&NSNotification::name>("name")
        .method<&NSNotification::object>("object")
        .method<&NSNotification::userInfo>("userInfo");
}

RT_IMPLEMENT(NSNotificationCenter)
{
    using Center = NSNotificationCenter;
    cls.classMethod<&Center::defaultCenter>("defaultCenter");
    cls.method<&Center::addObserver>("addObserver:selector:name:object:")
        .method<rt::overload<rt::Id(const rt::Ref<NSString>&, const rt::Object*, rt::Object*,
            rt::Ref<rt::Block>)>(&Center::addObserverForName)>("addObserverForName:object:queue:usingBlock:")
        .method<rt::overload<void(const rt::Object*)>(&Center::removeObserver)>("removeObserver:")
        .method<rt::overload<void(const rt::Object*, const NSString*, const rt::Object*)>(
            &Center::removeObserver)>("removeObserver:name:object:")
        .method<&Center::postNotification>("postNotification:")
        .method<&postNameTo>("postNotificationName:object:")
        .method<rt::overload<void(const rt::Ref<NSString>&, rt::Id, rt::Ref<NSDictionary>)>(
            &Center::postNotificationName)>("postNotificationName:object:userInfo:");
}
