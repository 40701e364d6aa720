// Key-value observation: an observer registers for a key path of an object with options and a
// context, and hears observeValueForKeyPath:ofObject:change:context: (sent by selector) or its
// handler each time the value changes. Changes are announced by willChangeValueForKey /
// didChangeValueForKey around the change: setValue:forKey: (key-value coding) announces its own,
// and classes announce the changes of their setters (the platform's automatic notification,
// written out). A key path "a.b" is heard when "a" of the object changes; its values are read
// through the whole path.
//
// The change dictionary holds "kind" (1, setting), "new" and "old" when asked for (NSNull for
// nothing), and "notificationIsPrior" in the prior notice. Initial sends one notice at registration
// (with "new" when asked for). Observers are held weakly: one that has gone away hears nothing.
// Removing an observer that is not registered raises NSRangeException, as the platform does.
// Notices are delivered on the thread that announced the change.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string_view>

enum NSKeyValueObservingOptions : unsigned long {
    NSKeyValueObservingOptionNew = 0x01,
    NSKeyValueObservingOptionOld = 0x02,
    NSKeyValueObservingOptionInitial = 0x04,
    NSKeyValueObservingOptionPrior = 0x08,
};

enum NSKeyValueChange : unsigned long {
    NSKeyValueChangeSetting = 1,
};

inline constexpr std::string_view NSKeyValueChangeKindKey = "kind";
inline constexpr std::string_view NSKeyValueChangeNewKey = "new";
inline constexpr std::string_view NSKeyValueChangeOldKey = "old";
inline constexpr std::string_view NSKeyValueChangeNotificationIsPriorKey = "notificationIsPrior";

// addObserver:forKeyPath:options:context:; the observer answers
// observeValueForKeyPath:ofObject:change:context:.
void addObserver(rt::Object* observed, rt::Object* observer, std::string_view keyPath, unsigned long options,
    void* context);
// removeObserver:forKeyPath: (the newest registration of that pair) and ...context:.
void removeObserver(rt::Object* observed, rt::Object* observer, std::string_view keyPath);
void removeObserver(rt::Object* observed, rt::Object* observer, std::string_view keyPath, void* context);

void willChangeValueForKey(rt::Object* observed, std::string_view key);
void didChangeValueForKey(rt::Object* observed, std::string_view key);
// Whether anything observes a key path of `observed` that starts with `key`.
bool isObservingKey(const rt::Object* observed, std::string_view key);

// Announces a change for the scope's lifetime: will on entry, did on exit.
class KeyValueChangeScope final {
public:
    KeyValueChangeScope(rt::Object* observed, std::string_view key);
    ~KeyValueChangeScope();
    KeyValueChangeScope(const KeyValueChangeScope&) = delete;
    KeyValueChangeScope& operator=(const KeyValueChangeScope&) = delete;

private:
    rt::Object* m_observed;
    std::string m_key;
};

// The block form: the handler hears (the object, the change) until the observation is invalidated
// or released.
class NSKeyValueObservation final : public rt::Object {
    RT_CLASS(NSKeyValueObservation, rt::Object)
public:
    using Handler = std::function<void(rt::Object* observed, NSDictionary* change)>;
    NSKeyValueObservation() = default;
    ~NSKeyValueObservation() override;
    static rt::Ref<NSKeyValueObservation> observe(
        rt::Object* observed, std::string_view keyPath, unsigned long options, Handler handler);
    void invalidate();

private:
    uint64_t m_registration { 0 };
    rt::Weak<rt::Object> m_observed;
};
