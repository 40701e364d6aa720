// Announcing changes of an object's values to key-value observers. The runtime holds no observers:
// the observation layer (platform/base/KeyValueObserving) installs how a change is announced and
// marks the objects it watches (Object::hasObservers), so announcing a change of an object nobody
// observes costs one read.
//
// Setters bound as declared properties (ClassBuilder::property and ::field) announce through a
// ChangeScope whenever they are called through the runtime; a C++ setter that is also called
// directly, or a change of internal state that a property answers, opens a scope of its own.
#pragma once

#include "platform/runtime/Object.h"

#include <string>
#include <string_view>

namespace rt {

struct ChangeAnnouncer final {
    void (*willChange)(Object* object, std::string_view key);
    void (*didChange)(Object* object, std::string_view key);
};

// Installed once by the observation layer; nothing is announced before.
void installChangeAnnouncer(const ChangeAnnouncer* announcer);

// Announces a change of `key` for the scope's lifetime: will on entry, did on exit, when the
// object has observers at entry. Scopes for one key of one object nest: inside a scope that
// announces, another for the same object and key on the same thread announces nothing (a setter
// that announces, reached through a binding or key-value coding that announces too, is heard once).
class ChangeScope final {
public:
    ChangeScope(Object* object, std::string_view key);
    ~ChangeScope() noexcept(false);
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

    // Whether this scope announces (something observed the object and no outer scope announces).
    bool announces() const { return m_object != nullptr; }

private:
    Object* m_object { nullptr };
    std::string m_key;
    const ChangeScope* m_outer { nullptr };
    int m_exceptions { 0 };
};

} // namespace rt
