#include "platform/base/KeyValueObserving.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Registration final {
    uint64_t id { 0 };
    rt::Weak<rt::Object> observer; // empty for a handler
    NSKeyValueObservation::Handler handler;
    std::string keyPath;
    std::string firstKey;
    unsigned long options { 0 };
    void* context { nullptr };
};

// Old values taken at willChange, per registration, until the matching didChange.
struct PendingChange final {
    std::string key;
    std::vector<std::pair<uint64_t, rt::Id>> oldValues;
};

struct Observed final {
    rt::Weak<rt::Object> object;
    std::vector<Registration> registrations;
    std::vector<PendingChange> pending;
};

struct Table final {
    std::mutex mutex;
    std::unordered_map<const rt::Object*, Observed> entries;
    uint64_t nextId { 1 };
};

Table& table()
{
    static Table* shared = new Table;
    return *shared;
}

// With the lock held: the entry of a live object (a dead one's entry at a reused address is dropped).
Observed* entryOf(Table& t, const rt::Object* object)
{
    auto found = t.entries.find(object);
    if (found == t.entries.end())
        return nullptr;
    if (found->second.object.lock().get() != object) {
        t.entries.erase(found);
        return nullptr;
    }
    return &found->second;
}

std::string firstKeyOf(std::string_view keyPath)
{
    return std::string(keyPath.substr(0, keyPath.find('.')));
}

rt::Id orNull(rt::Id value)
{
    return value ? value : rt::Id(NSNull::null());
}

rt::Id currentValue(rt::Object* observed, const std::string& keyPath)
{
    return valueForKeyPath(observed, keyPath);
}

void deliver(const Registration& registration, rt::Object* observed, const rt::Ref<NSDictionary>& change)
{
    if (registration.handler) {
        registration.handler(observed, change.get());
        return;
    }
    auto observer = registration.observer.lock();
    if (!observer)
        return;
    rt::send<void>(observer, rt::sel("observeValueForKeyPath:ofObject:change:context:"),
        rt::Id(nsstr(registration.keyPath)), rt::Id(observed), change, registration.context);
}

rt::Ref<NSDictionary> changeOf(std::initializer_list<std::pair<std::string_view, rt::Id>> entries)
{
    auto change = NSMutableDictionary::dictionary();
    change->setObject(NSNumber::numberWithUnsignedLongLong(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
    for (auto& [key, value] : entries) {
        if (value)
            change->setObject(value, key);
    }
    return change;
}

void announceWill(rt::Object* observed, std::string_view key)
{
    willChangeValueForKey(observed, key);
}
void announceDid(rt::Object* observed, std::string_view key)
{
    didChangeValueForKey(observed, key);
}
const rt::ChangeAnnouncer kAnnouncer { &announceWill, &announceDid };

// Declared properties announce through the runtime's change scopes once observation is loaded.
void installAnnouncer()
{
    static const bool installed = [] {
        rt::installChangeAnnouncer(&kAnnouncer);
        return true;
    }();
    (void)installed;
}
uint64_t add(rt::Object* observed, Registration registration)
{
    if (!observed)
        return 0;
    installAnnouncer();
    auto& t = table();
    {
        std::lock_guard lock(t.mutex);
        registration.id = t.nextId++;
        registration.firstKey = firstKeyOf(registration.keyPath);
        Observed* entry = entryOf(t, observed);
        if (!entry) {
            entry = &t.entries[observed];
            entry->object = rt::Ref<rt::Object>(observed);
        }
        entry->registrations.push_back(registration);
        observed->adjustObserverCount(1);
    }
    if (registration.options & NSKeyValueObservingOptionInitial) {
        rt::Id value = registration.options & NSKeyValueObservingOptionNew
            ? orNull(currentValue(observed, registration.keyPath))
            : rt::Id();
        deliver(registration, observed, changeOf({ { NSKeyValueChangeNewKey, value } }));
    }
    return registration.id;
}

bool removeWhere(const rt::Object* observed, const std::function<bool(const Registration&)>& matches)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    Observed* entry = entryOf(t, observed);
    if (!entry)
        return false;
    auto& list = entry->registrations;
    // The newest matching registration goes, as the platform removes.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (matches(*it)) {
            list.erase(std::next(it).base());
            observed->adjustObserverCount(-1);
            if (list.empty() && entry->pending.empty())
                t.entries.erase(observed);
            return true;
        }
    }
    return false;
}

void removeObserverMatching(rt::Object* observed, rt::Object* observer, std::string_view keyPath,
    const std::function<bool(const Registration&)>& alsoMatches)
{
    bool removed = removeWhere(observed, [&](const Registration& registration) {
        return !registration.handler && registration.observer.lock().get() == observer
            && registration.keyPath == keyPath && alsoMatches(registration);
    });
    if (!removed)
        throw rt::Exception("NSRangeException",
            "Cannot remove an observer " + std::string(rt::classNameOf(observer)) + " for the key path \""
                + std::string(keyPath) + "\" from " + std::string(rt::classNameOf(observed))
                + " because it is not registered as an observer.");
}

std::vector<Registration> registrationsFor(rt::Object* observed, std::string_view key)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::vector<Registration> found;
    if (Observed* entry = entryOf(t, observed)) {
        for (auto& registration : entry->registrations) {
            if (registration.firstKey == key)
                found.push_back(registration);
        }
    }
    return found;
}

} // namespace

void addObserver(rt::Object* observed, rt::Object* observer, std::string_view keyPath, unsigned long options,
    void* context)
{
    if (!observer)
        return;
    Registration registration;
    registration.observer = rt::Ref<rt::Object>(observer);
    registration.keyPath = std::string(keyPath);
    registration.options = options;
    registration.context = context;
    add(observed, std::move(registration));
}

void removeObserver(rt::Object* observed, rt::Object* observer, std::string_view keyPath)
{
    removeObserverMatching(observed, observer, keyPath, [](const Registration&) { return true; });
}

void removeObserver(rt::Object* observed, rt::Object* observer, std::string_view keyPath, void* context)
{
    removeObserverMatching(
        observed, observer, keyPath, [context](const Registration& r) { return r.context == context; });
}

bool isObservingKey(const rt::Object* observed, std::string_view key)
{
    if (!observed || !observed->hasObservers())
        return false;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    Observed* entry = entryOf(t, observed);
    if (!entry)
        return false;
    return std::any_of(entry->registrations.begin(), entry->registrations.end(),
        [&](const Registration& registration) { return registration.firstKey == key; });
}

void willChangeValueForKey(rt::Object* observed, std::string_view key)
{
    if (!observed || !isObservingKey(observed, key))
        return;
    auto registrations = registrationsFor(observed, key);
    PendingChange pending { std::string(key), {} };
    for (auto& registration : registrations) {
        rt::Id old;
        if (registration.options & NSKeyValueObservingOptionOld)
            old = orNull(currentValue(observed, registration.keyPath));
        pending.oldValues.emplace_back(registration.id, old);
    }
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        if (Observed* entry = entryOf(t, observed))
            entry->pending.push_back(pending);
    }
    for (size_t i = 0; i < registrations.size(); ++i) {
        auto& registration = registrations[i];
        if (registration.options & NSKeyValueObservingOptionPrior)
            deliver(registration, observed,
                changeOf({ { NSKeyValueChangeOldKey, pending.oldValues[i].second },
                    { NSKeyValueChangeNotificationIsPriorKey, NSNumber::numberWithBool(true) } }));
    }
}

void didChangeValueForKey(rt::Object* observed, std::string_view key)
{
    if (!observed)
        return;
    PendingChange pending;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        Observed* entry = entryOf(t, observed);
        if (!entry)
            return;
        auto& list = entry->pending;
        auto found
            = std::find_if(list.rbegin(), list.rend(), [&](const PendingChange& p) { return p.key == key; });
        if (found == list.rend())
            return; // a did without its will announces nothing
        pending = std::move(*found);
        list.erase(std::next(found).base());
    }
    // Only registrations present at both ends hear the change.
    auto registrations = registrationsFor(observed, key);
    for (auto& registration : registrations) {
        auto old = std::find_if(pending.oldValues.begin(), pending.oldValues.end(),
            [&](const auto& entry) { return entry.first == registration.id; });
        if (old == pending.oldValues.end())
            continue;
        rt::Id value;
        if (registration.options & NSKeyValueObservingOptionNew)
            value = orNull(currentValue(observed, registration.keyPath));
        deliver(registration, observed,
            changeOf({ { NSKeyValueChangeNewKey, value }, { NSKeyValueChangeOldKey, old->second } }));
    }
}

NSKeyValueObservation::~NSKeyValueObservation()
{
    invalidate();
}

rt::Ref<NSKeyValueObservation> NSKeyValueObservation::observe(
    rt::Object* observed, std::string_view keyPath, unsigned long options, Handler handler)
{
    auto observation = rt::make<NSKeyValueObservation>();
    if (!observed || !handler)
        return observation;
    Registration registration;
    registration.handler = std::move(handler);
    registration.keyPath = std::string(keyPath);
    registration.options = options;
    observation->m_observed = rt::Ref<rt::Object>(observed);
    observation->m_registration = add(observed, std::move(registration));
    return observation;
}

void NSKeyValueObservation::invalidate()
{
    if (!m_registration)
        return;
    uint64_t id = std::exchange(m_registration, 0);
    if (auto observed = m_observed.lock())
        removeWhere(observed.get(), [id](const Registration& registration) { return registration.id == id; });
}

namespace {

void addObserverSelector(
    rt::Object* self, rt::Object* observer, NSString* keyPath, unsigned long options, void* context)
{
    addObserver(self, observer, keyPath ? keyPath->utf8() : std::string(), options, context);
}
void removeObserverSelector(rt::Object* self, rt::Object* observer, NSString* keyPath)
{
    removeObserver(self, observer, keyPath ? keyPath->utf8() : std::string());
}
void removeObserverContextSelector(rt::Object* self, rt::Object* observer, NSString* keyPath, void* context)
{
    removeObserver(self, observer, keyPath ? keyPath->utf8() : std::string(), context);
}
void willChangeSelector(rt::Object* self, NSString* key)
{
    willChangeValueForKey(self, key ? key->utf8() : std::string());
}
void didChangeSelector(rt::Object* self, NSString* key)
{
    didChangeValueForKey(self, key ? key->utf8() : std::string());
}

// Added to NSObject when the library loads, as the platform's category is.
const bool registered = [] {
    installAnnouncer();
    rt::Class* root = rt::Object::staticClass();
    rt::addFunction<&addObserverSelector>(root, "addObserver:forKeyPath:options:context:");
    rt::addFunction<&removeObserverSelector>(root, "removeObserver:forKeyPath:");
    rt::addFunction<&removeObserverContextSelector>(root, "removeObserver:forKeyPath:context:");
    rt::addFunction<&willChangeSelector>(root, "willChangeValueForKey:");
    rt::addFunction<&didChangeSelector>(root, "didChangeValueForKey:");
    return true;
}();

} // namespace

RT_IMPLEMENT(NSKeyValueObservation)
{
    cls.method<&NSKeyValueObservation::invalidate>("invalidate");
}
