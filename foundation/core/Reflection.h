// Reflection of runtime objects made by compiled typed-script classes, and the one way such a
// class declares itself.
//
// A compiled class is a runtime class declared with the class runtime's DSL; its stored properties
// are declared with `zyl::stored`, which makes them reachable by name through the runtime (when
// their type has a runtime encoding) and lists them, with their exact script types, as the
// class's reflected children in declaration order:
//
//     class Foo : public rt::Object {
//         RT_CLASS(Foo, rt::Object)
//     public:
//         zyl::Int count { 2 };
//         std::optional<zyl::String> next;
//     };
//
//     RT_IMPLEMENT(Foo)
//     {
//         zyl::stored<&Foo::count>(cls, "count");
//         zyl::stored<&Foo::next>(cls, "next");
//     }
//
// A class level that declares no reflected children shows its runtime properties instead, read
// through key-value coding and unboxed by their encodings.
#pragma once

#include "foundation/core/Any.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <vector>

namespace zyl {

using ChildGetter = std::function<Any(const rt::Object&)>;

// Adds a labelled child to the reflection of one class level (declaration order is kept).
void addReflectedChild(rt::Class* cls, std::string label, ChildGetter getter);
// The children of `object` that class level `level` declares.
std::vector<MirrorChild> reflectedChildren(const rt::Object& object, rt::Class* level);
// The display style a class level shows (class unless the level says otherwise; a class whose
// reflection is a custom view may have none, and is then shown by its text where a style decides).
void setReflectedDisplayStyle(rt::Class* cls, DisplayStyle style);
DisplayStyle reflectedDisplayStyle(rt::Class* level);

namespace detail {
template <class M> struct MemberOf;
template <class C, class V> struct MemberOf<V C::*> {
    using Owner = C;
    using Value = V;
};
} // namespace detail

// Declares a stored property of a compiled class (see the top of this file).
template <auto Member, class T>
void stored(rt::ClassBuilder<T>& cls, std::string_view name, rt::Ownership ownership = rt::Ownership::Assign)
{
    using Owner = typename detail::MemberOf<decltype(Member)>::Owner;
    using V = typename detail::MemberOf<decltype(Member)>::Value;
    if constexpr (requires { rt::EncodeOf<V>::text(); })
        cls.template field<Member>(name, ownership);
    addReflectedChild(cls.cls(), std::string(name),
        [](const rt::Object& object) -> Any { return Any(static_cast<const Owner&>(object).*Member); });
}

} // namespace zyl
