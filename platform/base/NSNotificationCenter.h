// Notifications by name, delivered synchronously on the posting thread to every matching
// registration in the order the registrations were made. Observers are held weakly: one that died
// without removing itself is skipped and forgotten. Registration and removal are thread-safe and may
// happen during a delivery (also from inside an observer): a registration removed before its turn is
// not called, one added during a post waits for the next post.
#pragma once

#include "platform/runtime/Declare.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class NSDictionary;
class NSString;

class NSNotification final : public rt::Object {
    RT_CLASS(NSNotification, rt::Object)
public:
    NSNotification() = default;
    NSNotification(const rt::Ref<NSString>& name, rt::Id object, rt::Ref<NSDictionary> userInfo);
    static rt::Ref<NSNotification> notificationWithName(
        const rt::Ref<NSString>& name, rt::Id object, rt::Ref<NSDictionary> userInfo = nullptr);

    rt::Ref<NSString> name() const { return m_name; }
    rt::Id object() const { return m_object; }
    // Nothing when the poster gave none.
    rt::Ref<NSDictionary> userInfo() const { return m_userInfo; }
    std::string describe() const override;

private:
    rt::Ref<NSString> m_name;
    rt::Id m_object;
    rt::Ref<NSDictionary> m_userInfo;
};

class NSNotificationCenter final : public rt::Object {
    RT_CLASS(NSNotificationCenter, rt::Object)
public:
    NSNotificationCenter() = default;
    ~NSNotificationCenter() override;

    // The process-wide center. Tests may make their own with rt::make<NSNotificationCenter>().
    static NSNotificationCenter* defaultCenter();

    // Sends `selector` to `observer` (weakly held) for every matching post; the selector takes the
    // notification, or nothing. A nothing name or object matches every name or object.
    void addObserver(
        rt::Object* observer, rt::SEL selector, const rt::Ref<NSString>& name, const rt::Object* object);
    // Calls the block ("v@?@", taking the notification) for every matching post and answers the token
    // that removeObserver takes; the registration lasts until then. The queue is not used: delivery
    // is on the posting thread.
    rt::Id addObserverForName(
        const rt::Ref<NSString>& name, const rt::Object* object, rt::Object* queue, rt::Ref<rt::Block> block);
    // The same with a C++ callback.
    rt::Id addObserverForName(const rt::Ref<NSString>& name, const rt::Object* object,
        std::function<void(NSNotification*)> callback);

    // Removes every registration of `observer` (an observer object or a token).
    void removeObserver(const rt::Object* observer);
    // Removes the registrations of `observer` whose name and object match; nothing matches all.
    void removeObserver(const rt::Object* observer, const NSString* name, const rt::Object* object);

    void postNotification(const NSNotification* notification);
    void postNotificationName(
        const rt::Ref<NSString>& name, rt::Id object = nullptr, rt::Ref<NSDictionary> userInfo = nullptr);
    void postNotificationName(
        std::string_view name, rt::Id object = nullptr, rt::Ref<NSDictionary> userInfo = nullptr);

    // Live registrations (dead observers are counted until a post or removal drops them).
    size_t registrationCount() const;

private:
    struct Registration;
    std::vector<std::shared_ptr<Registration>> matching(const NSNotification&);
    void removeWhere(const std::function<bool(const Registration&)>& predicate);

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};
