// Key-value observation: an observer registers for a key path of an object with options and a
// context, and hears observeValueForKeyPath:ofObject:change:context: (sent by selector) or its
// handler each time the value changes. A key path "a.b" is heard when "a" of the object changes;
// its values are read through the whole path.
//
// What is announced without a class writing it:
// - every setter declared as a property (rt::ClassBuilder::property, and the setter ::field
//   makes) announces will/did around each call made through the runtime: a page's or the bridge's
//   call, rt::send, and setValue:forKey: (which announces on its own for keys without such a
//   setter, heard once either way);
// - a set on an object nobody observes costs one read of a mark the registrations keep
//   (isObservingKey answers from the same mark without a lock).
// A setter bound as a plain method (method<&T::setX>("setX:")) is no property: it announces
// nothing unless it opens a scope itself.
// A C++ setter called directly, and internal state that a property answers (a player becoming
// ready, a scroll view moving under a finger), announce with a KeyValueChangeScope; the toolkit's
// observable keys do (UIScrollView contentOffset and zoomScale, UIScreen brightness, AVPlayer rate,
// status and currentItem, AVPlayerItem status and its buffer keys). Scopes for the same key of the
// same object nest on a thread: only the outermost announces, so a setter that announces and is
// reached through the runtime is heard once. willChangeValueForKey / didChangeValueForKey announce
// by hand for what no setter covers (a progress, an operation's state).
//
// The change dictionary holds "kind" (1, setting), "new" and "old" when asked for (NSNull for
// nothing), and "notificationIsPrior" in the prior notice. Initial sends one notice at registration
// (with "new" when asked for). Observers are held weakly: one that has gone away hears nothing.
// Removing an observer that is not registered raises NSRangeException, as the platform does.
// Notices are delivered on the thread that announced the change.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Observation.h"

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

// Announces a change for the scope's lifetime: will on entry, did on exit (nested scopes for the
// same key of the same object announce once).
using KeyValueChangeScope = rt::ChangeScope;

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
