#include "foundation/core/Any.h"

#include "foundation/core/BoxedValue.h"
#include "foundation/core/Reflection.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zyl {

namespace {

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang 14, which builds the fuzz targets).
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Integers and floating point values hash alike when they are equal.
size_t hashNumber(double d)
{
    if (d == 0)
        return 0; // -0.0 == 0.0
    if (std::isnan(d))
        return 0x7ff8;
    if (d >= -9.2e18 && d <= 9.2e18 && d == std::trunc(d))
        return std::hash<long long> {}(static_cast<long long>(d));
    return std::hash<double> {}(d);
}

unsigned long long unsignedBits(const Any& v)
{
    return std::visit(
        [](auto x) -> unsigned long long {
            if constexpr (std::is_integral_v<decltype(x)>)
                return static_cast<unsigned long long>(x);
            else
                return 0;
        },
        v.storage());
}

// Exact comparison of two numeric values whatever their kinds.
bool numbersEqual(const Any& a, const Any& b)
{
    bool aFloat = a.kind() == Kind::Float || a.kind() == Kind::Double;
    bool bFloat = b.kind() == Kind::Float || b.kind() == Kind::Double;
    if (aFloat && bFloat)
        return *a.numberAsDouble() == *b.numberAsDouble();
    if (aFloat || bFloat) {
        const Any& f = aFloat ? a : b;
        const Any& i = aFloat ? b : a;
        double d = *f.numberAsDouble();
        if (std::isnan(d) || d != std::trunc(d))
            return false;
        if (i.kind() >= Kind::UInt)
            return d >= 0 && d < 1.8446744073709552e19
                && static_cast<unsigned long long>(d) == unsignedBits(i);
        return d >= -9.2233720368547758e18 && d < 9.2233720368547758e18
            && static_cast<long long>(d) == *i.numberAsInt64();
    }
    bool aUnsigned = a.kind() >= Kind::UInt;
    bool bUnsigned = b.kind() >= Kind::UInt;
    long long as = *a.numberAsInt64(), bs = *b.numberAsInt64();
    if (aUnsigned && bUnsigned)
        return unsignedBits(a) == unsignedBits(b);
    if (aUnsigned)
        return bs >= 0 && unsignedBits(a) == static_cast<unsigned long long>(bs);
    if (bUnsigned)
        return as >= 0 && unsignedBits(b) == static_cast<unsigned long long>(as);
    return as == bs;
}

// A number object as an Any of the scalar its type code names.
Any scalarOfNumber(const NSNumber& n)
{
    if (n.isBoolean())
        return Any(n.boolValue());
    switch (n.objCType()[0]) {
    case 'c':
        return Any(static_cast<signed char>(n.longLongValue()));
    case 'C':
        return Any(static_cast<unsigned char>(n.unsignedLongLongValue()));
    case 's':
        return Any(static_cast<short>(n.longLongValue()));
    case 'S':
        return Any(static_cast<unsigned short>(n.unsignedLongLongValue()));
    case 'i':
        return Any(static_cast<int>(n.longLongValue()));
    case 'I':
        return Any(static_cast<unsigned int>(n.unsignedLongLongValue()));
    case 'l':
    case 'q':
        return Any(static_cast<long>(n.longLongValue()));
    case 'L':
    case 'Q':
        return Any(static_cast<unsigned long>(n.unsignedLongLongValue()));
    case 'f':
        return Any(n.floatValue());
    case 'B':
        return Any(n.boolValue());
    default:
        return Any(n.doubleValue());
    }
}

const NSNumber* numberObject(const rt::Object* o)
{
    return dynamic_cast<const NSNumber*>(o);
}

std::string formatShortest(double value, double decimalLimit, bool isFloat)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    double magnitude = std::fabs(value);
    bool decimal = magnitude == 0 || (magnitude >= 1e-4 && magnitude < decimalLimit);
    auto format = decimal ? std::chars_format::fixed : std::chars_format::scientific;
    auto result = isFloat ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value), format)
                          : std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string text(buffer, result.ptr);
    if (decimal) {
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }
    // to_chars writes "1e+16", "1.5e-05": the exponent already has at least two digits.
    return text;
}

} // namespace

// ---- construction -----------------------------------------------------------------------------

namespace {

// While the outermost value is being freed: the values its parts still held, freed one by one after.
// Read at every free of a container or object, so reached without a call into the dynamic linker
// (initial-exec: one pointer, which fits the static room glibc keeps for libraries opened at run
// time, as shellapp opens this one).
thread_local std::vector<Any::Storage>* t_deferredReleases
    __attribute__((tls_model("initial-exec"))) { nullptr };

// Whether freeing `storage` may free a whole nested value: it holds the last reference to a
// container (objects are decided by ~Any itself).
bool holdsLastReference(const Any::Storage& storage)
{
    if (auto* array = std::get_if<std::shared_ptr<ArrayStorage>>(&storage))
        return array->use_count() == 1;
    if (auto* dictionary = std::get_if<std::shared_ptr<DictionaryStorage>>(&storage))
        return dictionary->use_count() == 1;
    if (auto* set = std::get_if<std::shared_ptr<SetStorage>>(&storage))
        return set->use_count() == 1;
    return false;
}

// Frees the last reference to a container or object, and the values its parts still held one by
// one after it, unless an outer value is being freed: then `storage` is handed over to it.
__attribute__((noinline)) void releaseLast(Any::Storage& storage) noexcept
{
    if (t_deferredReleases) {
        // Inside the freeing of an outer value: hand our part over instead of freeing it here.
        t_deferredReleases->push_back(std::move(storage));
        return;
    }
    std::vector<Any::Storage> deferred;
    t_deferredReleases = &deferred;
    {
        // Freeing it frees its elements, whose own last references land in `deferred`.
        Any::Storage outermost = std::move(storage);
    }
    while (!deferred.empty()) {
        Any::Storage next = std::move(deferred.back());
        deferred.pop_back();
    }
    t_deferredReleases = nullptr;
}

} // namespace

// Called by ~Any for a container, or for an object it holds the last reference to.
void Any::releaseNested() noexcept
{
    if (auto* object = std::get_if<rt::Id>(&m_storage)) {
        // A number holds no values, so freeing it cannot nest: the commonest object in values is
        // freed here, without handing anything over.
        if (typeid(**object) == typeid(NSNumber)) {
            *object = nullptr;
            return;
        }
    } else if (!holdsLastReference(m_storage)) {
        return;
    }
    releaseLast(m_storage);
}

Any::Any(std::string_view utf8)
    : m_storage { unicode::utf8ToUtf16Lossy(utf8) }
{
}

Any::Any(Unit unit)
    : Any(opaque(unit))
{
}

Any Any::array(ContainerTypeName typeName)
{
    return array({}, std::move(typeName));
}

Any Any::array(std::vector<Any> items, ContainerTypeName typeName)
{
    auto s = makeStorage<ArrayStorage>();
    s->typeName = std::move(typeName);
    s->items = std::move(items);
    return Any(std::move(s));
}

Any Any::dictionary(ContainerTypeName typeName)
{
    return dictionary({}, std::move(typeName));
}

Any Any::dictionary(std::vector<std::pair<Any, Any>> entries, ContainerTypeName typeName)
{
    auto s = makeStorage<DictionaryStorage>(std::move(typeName));
    s->entries.reserve(entries.size());
    for (auto& [k, v] : entries)
        s->set(std::move(k), std::move(v));
    return Any(std::move(s));
}

Any Any::set(std::vector<Any> members, ContainerTypeName typeName)
{
    auto s = makeStorage<SetStorage>();
    s->typeName = std::move(typeName);
    for (auto& m : members)
        s->insert(std::move(m));
    return Any(std::move(s));
}

bool Any::isNull() const
{
    auto* o = object();
    return o && o->get() == NSNull::null();
}

const ArrayStorage* Any::arrayStorage() const
{
    auto* s = get<std::shared_ptr<ArrayStorage>>();
    return s ? s->get() : nullptr;
}

const DictionaryStorage* Any::dictionaryStorage() const
{
    auto* s = get<std::shared_ptr<DictionaryStorage>>();
    return s ? s->get() : nullptr;
}

const SetStorage* Any::setStorage() const
{
    auto* s = get<std::shared_ptr<SetStorage>>();
    return s ? s->get() : nullptr;
}

template <class S> static S* unshare(Any::Storage& storage)
{
    auto* s = std::get_if<std::shared_ptr<S>>(&storage);
    if (!s)
        return nullptr;
    if (s->use_count() > 1)
        *s = makeStorage<S>(**s);
    return s->get();
}

ArrayStorage* Any::mutableArray()
{
    return unshare<ArrayStorage>(m_storage);
}
DictionaryStorage* Any::mutableDictionary()
{
    return unshare<DictionaryStorage>(m_storage);
}
SetStorage* Any::mutableSet()
{
    return unshare<SetStorage>(m_storage);
}

std::optional<double> Any::numberAsDouble() const
{
    if (!isNumber())
        return std::nullopt;
    return std::visit(
        [](auto v) -> double {
            if constexpr (std::is_arithmetic_v<decltype(v)>)
                return static_cast<double>(v);
            else
                return 0;
        },
        m_storage);
}

std::optional<long long> Any::numberAsInt64() const
{
    if (!isNumber())
        return std::nullopt;
    return std::visit(
        [](auto v) -> long long {
            if constexpr (std::is_floating_point_v<decltype(v)>) {
                if (std::isnan(v))
                    return 0;
                if (v >= 9.2233720368547758e18)
                    return std::numeric_limits<long long>::max();
                if (v <= -9.2233720368547758e18)
                    return std::numeric_limits<long long>::min();
                return static_cast<long long>(v);
            } else if constexpr (std::is_arithmetic_v<decltype(v)>) {
                return static_cast<long long>(v);
            } else {
                return 0;
            }
        },
        m_storage);
}

const void* Any::identity() const
{
    return std::visit(Overloaded {
                          [](const rt::Id& o) -> const void* { return o.get(); },
                          [](const std::shared_ptr<ArrayStorage>& s) -> const void* { return s.get(); },
                          [](const std::shared_ptr<DictionaryStorage>& s) -> const void* { return s.get(); },
                          [](const std::shared_ptr<SetStorage>& s) -> const void* { return s.get(); },
                          [](const std::shared_ptr<const Opaque>& s) -> const void* { return s.get(); },
                          [](const std::shared_ptr<const FunctionBox>& s) -> const void* { return s.get(); },
                          [](const auto&) -> const void* { return nullptr; },
                      },
        m_storage);
}

std::string Any::typeName() const
{
    return std::visit(Overloaded {
                          [](std::monostate) -> std::string { return "nil"; },
                          [](const NoneOf& n) -> std::string { return n.typeName; },
                          [](const String&) -> std::string { return "String"; },
                          [](const std::shared_ptr<ArrayStorage>& s) { return s->typeName.str(); },
                          [](const std::shared_ptr<DictionaryStorage>& s) { return s->typeName.str(); },
                          [](const std::shared_ptr<SetStorage>& s) { return s->typeName.str(); },
                          [](const std::shared_ptr<const FunctionBox>& f) { return f->signature(); },
                          [](const std::shared_ptr<const Opaque>& o) { return o->typeName(); },
                          [](const rt::Id& o) -> std::string {
                              if (auto* n = numberObject(o.get()))
                                  return n->isBoolean() ? "__NSCFBoolean" : "__NSCFNumber";
                              if (auto* boxed = dynamic_cast<const BoxedValue*>(o.get()))
                                  return boxed->value().typeName();
                              return std::string(rt::classNameOf(o.get()));
                          },
                          [](auto v) -> std::string { return TypeName<decltype(v)>::name(); },
                      },
        m_storage);
}

bool Any::isHashable() const
{
    return kind() != Kind::Absent && kind() != Kind::None && kind() != Kind::Function;
}

bool Any::operator==(const Any& other) const
{
    if (isNumber() && other.isNumber())
        return numbersEqual(*this, other);
    // Platform numbers and texts meet the script's own through unbridging.
    if (kind() == Kind::Object && other.kind() != Kind::Object && other.kind() != Kind::Absent) {
        Any u = unbridge(*this);
        return u.kind() != Kind::Object && u == other;
    }
    if (other.kind() == Kind::Object && kind() != Kind::Object && kind() != Kind::Absent)
        return other == *this;
    if (kind() != other.kind())
        return false;
    return std::visit(
        Overloaded {
            [](std::monostate) { return true; },
            [&](const NoneOf&) { return true; },
            [&](bool b) { return b == *other.get<bool>(); },
            [&](const String& s) { return s == *other.string(); },
            [&](const std::shared_ptr<ArrayStorage>& s) {
                auto* o = other.arrayStorage();
                return s.get() == o || s->items == o->items;
            },
            [&](const std::shared_ptr<DictionaryStorage>& s) {
                auto* o = other.dictionaryStorage();
                if (s.get() == o)
                    return true;
                if (s->entries.size() != o->entries.size())
                    return false;
                for (auto& [k, v] : s->entries) {
                    auto* ov = o->find(k);
                    if (!ov || !(*ov == v))
                        return false;
                }
                return true;
            },
            [&](const std::shared_ptr<SetStorage>& s) {
                auto* o = other.setStorage();
                if (s.get() == o)
                    return true;
                if (s->members.size() != o->members.size())
                    return false;
                for (auto& m : s->members)
                    if (!o->contains(m))
                        return false;
                return true;
            },
            [&](const std::shared_ptr<const FunctionBox>& f) { return f.get() == other.function(); },
            [&](const std::shared_ptr<const Opaque>& box) { return box->equals(*other.opaqueBox()); },
            [&](const rt::Id& o) {
                auto* p = other.objectPointer();
                return o.get() == p || o->isEqual(p);
            },
            [](auto) { return false; },
        },
        m_storage);
}

size_t Any::hash() const
{
    if (isNumber())
        return hashNumber(*numberAsDouble());
    return std::visit(
        Overloaded {
            [](std::monostate) -> size_t { return 0; },
            [](const NoneOf&) -> size_t { return 0; },
            [](bool b) -> size_t { return b ? 0xb001 : 0xb000; },
            [](const String& s) -> size_t { return std::hash<std::u16string> {}(s); },
            [](const std::shared_ptr<ArrayStorage>& s) -> size_t { return s->items.size(); },
            [](const std::shared_ptr<DictionaryStorage>& s) -> size_t { return s->entries.size(); },
            [](const std::shared_ptr<SetStorage>& s) -> size_t { return s->members.size(); },
            [](const std::shared_ptr<const FunctionBox>& f) -> size_t {
                return std::hash<const void*> {}(f.get());
            },
            [](const std::shared_ptr<const Opaque>& o) -> size_t { return o->hash(); },
            [this](const rt::Id& o) -> size_t {
                Any u = unbridge(*this);
                if (u.kind() != Kind::Object)
                    return u.hash();
                return o->hash();
            },
            [](auto) -> size_t { return 0; },
        },
        m_storage);
}

// ---- containers -------------------------------------------------------------------------------

size_t DictionaryStorage::position(const Any& key) const
{
    if (!index.empty()) {
        auto it = index.find(key);
        return it == index.end() ? entries.size() : it->second;
    }
    // Keys are mostly texts: one compares with another by its units alone, without the general
    // equality's dispatch on both kinds.
    if (const String* text = key.string()) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const String* other = entries[i].first.string();
            if (other ? *other == *text : entries[i].first == key)
                return i;
        }
        return entries.size();
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == key)
            return i;
    return entries.size();
}

const Any* DictionaryStorage::find(const Any& key) const
{
    size_t at = position(key);
    return at == entries.size() ? nullptr : &entries[at].second;
}

bool DictionaryStorage::set(Any key, Any value)
{
    size_t at = position(key);
    if (at != entries.size()) {
        entries[at].second = std::move(value);
        return false;
    }
    appendNew(std::move(key), std::move(value));
    return true;
}

void DictionaryStorage::appendNew(Any key, Any value)
{
    if (!index.empty())
        index.emplace(key, entries.size());
    entries.emplace_back(std::move(key), std::move(value));
    if (index.empty() && entries.size() >= kIndexedFrom) {
        index.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            index.emplace(entries[i].first, i);
    }
}

bool DictionaryStorage::remove(const Any& key)
{
    size_t at = position(key);
    if (at == entries.size())
        return false;
    if (!index.empty()) {
        index.erase(key);
        for (auto& [k, i] : index)
            if (i > at)
                --i;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool SetStorage::insert(Any v)
{
    if (index.count(v))
        return false;
    index.emplace(v, members.size());
    members.push_back(std::move(v));
    return true;
}

bool SetStorage::remove(const Any& v)
{
    auto it = index.find(v);
    if (it == index.end())
        return false;
    size_t at = it->second;
    index.erase(it);
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [k, i] : index)
        if (i > at)
            --i;
    return true;
}

// ---- bridging ---------------------------------------------------------------------------------

rt::Id toObject(const Any& value)
{
    auto nullOr = [](const Any& v) -> rt::Id {
        rt::Id o = toObject(v);
        return o ? o : rt::Id(NSNull::null());
    };
    return std::visit(
        Overloaded {
            [](std::monostate) -> rt::Id { return nullptr; },
            [](const NoneOf&) -> rt::Id { return nullptr; },
            [](bool b) -> rt::Id { return NSNumber::numberWithBool(b); },
            [](signed char v) -> rt::Id { return NSNumber::numberWithChar(v); },
            [](unsigned char v) -> rt::Id { return NSNumber::numberWithUnsignedChar(v); },
            [](short v) -> rt::Id { return NSNumber::numberWithShort(v); },
            [](unsigned short v) -> rt::Id { return NSNumber::numberWithUnsignedShort(v); },
            [](int v) -> rt::Id { return NSNumber::numberWithInt(v); },
            [](unsigned int v) -> rt::Id { return NSNumber::numberWithUnsignedInt(v); },
            [](long v) -> rt::Id { return NSNumber::numberWithLongLong(v); },
            [](long long v) -> rt::Id { return NSNumber::numberWithLongLong(v); },
            [](unsigned long v) -> rt::Id { return NSNumber::numberWithUnsignedLongLong(v); },
            [](unsigned long long v) -> rt::Id { return NSNumber::numberWithUnsignedLongLong(v); },
            [](float v) -> rt::Id { return NSNumber::numberWithFloat(v); },
            [](double v) -> rt::Id { return NSNumber::numberWithDouble(v); },
            [](const String& s) -> rt::Id { return NSString::stringWithUTF16(s); },
            [&](const std::shared_ptr<ArrayStorage>& s) -> rt::Id {
                auto out = NSMutableArray::array();
                for (auto& item : s->items)
                    out->addObject(nullOr(item));
                return out;
            },
            [&](const std::shared_ptr<DictionaryStorage>& s) -> rt::Id {
                auto out = NSMutableDictionary::dictionary();
                for (auto& [k, v] : s->entries)
                    out->setObject(nullOr(v), nullOr(k));
                return out;
            },
            [&](const std::shared_ptr<SetStorage>& s) -> rt::Id {
                auto out = NSMutableSet::set();
                for (auto& m : s->members)
                    out->addObject(nullOr(m));
                return out;
            },
            [&](const std::shared_ptr<const FunctionBox>&) -> rt::Id { return rt::make<BoxedValue>(value); },
            [&](const std::shared_ptr<const Opaque>&) -> rt::Id { return rt::make<BoxedValue>(value); },
            [](const rt::Id& o) -> rt::Id { return o; },
        },
        value.storage());
}

Any unbridge(const Any& value)
{
    auto* o = value.objectPointer();
    if (!o)
        return value;
    if (auto* n = numberObject(o))
        return scalarOfNumber(*n);
    if (auto* s = dynamic_cast<const NSString*>(o))
        return Any(s->utf16());
    if (auto* boxed = dynamic_cast<const BoxedValue*>(o))
        return boxed->value();
    if (auto items = detail::elementsOfArrayObject(o)) {
        for (auto& item : *items)
            item = unbridge(item);
        return Any::array(std::move(*items));
    }
    if (auto entries = detail::entriesOfDictionaryObject(o)) {
        for (auto& [k, v] : *entries) {
            k = unbridge(k);
            v = unbridge(v);
        }
        return Any::dictionary(std::move(*entries));
    }
    if (auto* set = dynamic_cast<const NSSet*>(o)) {
        std::vector<Any> members;
        for (auto& m : set->items())
            members.push_back(unbridge(Any(m)));
        return Any::set(std::move(members));
    }
    return value;
}

std::string castFailureText(std::string_view fromTypeName, std::string_view toTypeName)
{
    return "Cannot cast " + std::string(fromTypeName) + " to " + std::string(toTypeName)
        + ", please check your code.";
}

namespace detail {

std::optional<long long> signedFromNumberObject(const rt::Object* o, long long min, long long max)
{
    auto* n = numberObject(o);
    if (!n || n->isBoolean())
        return std::nullopt;
    char code = n->objCType()[0];
    if (code == 'f' || code == 'd') {
        double d = n->doubleValue();
        if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) || std::trunc(d) != d)
            return std::nullopt;
        if (d >= 9.2233720368547758e18)
            return std::nullopt;
        return static_cast<long long>(d);
    }
    if (code == 'Q' || code == 'L') {
        unsigned long long u = n->unsignedLongLongValue();
        if (u > static_cast<unsigned long long>(max))
            return std::nullopt;
        return static_cast<long long>(u);
    }
    long long v = n->longLongValue();
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<unsigned long long> unsignedFromNumberObject(const rt::Object* o, unsigned long long max)
{
    auto* n = numberObject(o);
    if (!n || n->isBoolean())
        return std::nullopt;
    char code = n->objCType()[0];
    if (code == 'f' || code == 'd') {
        double d = n->doubleValue();
        if (!(d >= 0 && d <= static_cast<double>(max)) || std::trunc(d) != d || d >= 1.8446744073709552e19)
            return std::nullopt;
        return static_cast<unsigned long long>(d);
    }
    if (code == 'Q' || code == 'L') {
        unsigned long long u = n->unsignedLongLongValue();
        if (u > max)
            return std::nullopt;
        return u;
    }
    long long v = n->longLongValue();
    if (v < 0 || static_cast<unsigned long long>(v) > max)
        return std::nullopt;
    return static_cast<unsigned long long>(v);
}

std::optional<double> doubleFromNumberObject(const rt::Object* o, bool asFloat)
{
    auto* n = numberObject(o);
    if (!n || n->isBoolean())
        return std::nullopt;
    char code = n->objCType()[0];
    double d;
    if (code == 'Q' || code == 'L') {
        unsigned long long u = n->unsignedLongLongValue();
        d = static_cast<double>(u);
        if (d >= 1.8446744073709552e19 || static_cast<unsigned long long>(d) != u)
            return std::nullopt;
    } else if (code == 'f' || code == 'd') {
        d = n->doubleValue();
    } else {
        long long v = n->longLongValue();
        d = static_cast<double>(v);
        if (d >= 9.2233720368547758e18 || static_cast<long long>(d) != v)
            return std::nullopt;
    }
    // Only values the requested type holds exactly cast.
    if (asFloat && !std::isnan(d) && static_cast<double>(static_cast<float>(d)) != d)
        return std::nullopt;
    return d;
}

std::optional<bool> boolFromNumberObject(const rt::Object* o)
{
    auto* n = numberObject(o);
    if (!n)
        return std::nullopt;
    if (n->isBoolean())
        return n->boolValue();
    double d = n->doubleValue();
    if (d == 0)
        return false;
    if (d == 1)
        return true;
    return std::nullopt;
}

const String* textOfObject(const rt::Object* o)
{
    auto* s = dynamic_cast<const NSString*>(o);
    return s ? &s->utf16() : nullptr;
}

std::optional<std::vector<Any>> elementsOfArrayObject(const rt::Object* o)
{
    const std::vector<rt::Id>* items = nullptr;
    if (auto* a = dynamic_cast<const NSArray*>(o))
        items = &a->items();
    else if (auto* s = dynamic_cast<const NSOrderedSet*>(o))
        items = &s->items();
    if (!items)
        return std::nullopt;
    std::vector<Any> out;
    out.reserve(items->size());
    for (auto& item : *items)
        out.emplace_back(item);
    return out;
}

std::optional<std::vector<std::pair<Any, Any>>> entriesOfDictionaryObject(const rt::Object* o)
{
    auto* d = dynamic_cast<const NSDictionary*>(o);
    if (!d)
        return std::nullopt;
    std::vector<std::pair<Any, Any>> out;
    out.reserve(d->count());
    for (auto& [k, v] : d->entries())
        out.emplace_back(Any(k), Any(v));
    return out;
}

} // namespace detail

std::optional<std::string> castToUTF8(const Any& value)
{
    auto text = cast<String>(value);
    if (!text)
        return std::nullopt;
    return toUTF8(*text);
}

// ---- texts ------------------------------------------------------------------------------------

std::string toUTF8(const String& text)
{
    return unicode::utf16ToUtf8(text);
}

String fromUTF8(std::string_view utf8)
{
    return unicode::utf8ToUtf16Lossy(utf8);
}

std::string formatDouble(double value)
{
    return formatShortest(value, 9007199254740992.0, false);
}

std::string formatFloat(float value)
{
    return formatShortest(value, 16777216.0, true);
}

static std::string quoted(const String& text)
{
    std::string out = "\"";
    for (char c : toUTF8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// The description of a value that is no container.
std::string describeScalar(const Any& value)
{
    return std::visit(
        Overloaded {
            [](std::monostate) -> std::string { return "nil"; },
            [](const NoneOf&) -> std::string { return "nil"; },
            [](bool b) -> std::string { return b ? "true" : "false"; },
            [](float f) { return formatFloat(f); },
            [](double d) { return formatDouble(d); },
            [](signed char v) { return std::to_string(v); },
            [](unsigned char v) { return std::to_string(v); },
            [](const String& s) { return toUTF8(s); },
            [](const std::shared_ptr<ArrayStorage>&) -> std::string { return {}; },
            [](const std::shared_ptr<DictionaryStorage>&) -> std::string { return {}; },
            [](const std::shared_ptr<SetStorage>&) -> std::string { return {}; },
            [](const std::shared_ptr<const FunctionBox>&) -> std::string { return "(Function)"; },
            [](const std::shared_ptr<const Opaque>& o) { return o->description(); },
            [](const rt::Id& o) { return o->describe(); },
            [](auto v) { return std::to_string(v); },
        },
        value.storage());
}

// Containers are described into one text with a stack of their own, so a value nested however
// deep is described without using the thread's stack, and without copying inner texts outwards.
class ValueDescriber final {
public:
    explicit ValueDescriber(std::string& out)
        : m_out { out }
    {
    }

    void describe(const Any& root)
    {
        if (!enter(root)) {
            m_out += describeScalar(root);
            return;
        }
        while (!m_levels.empty()) {
            Level& level = m_levels.back();
            if (level.next == level.count) {
                m_out += ']';
                m_levels.pop_back();
                continue;
            }
            size_t at = level.next++;
            const Any* member;
            if (level.entries) {
                // A map's entries are read as key, value, key, value...
                const auto& entry = level.entries[at / 2];
                m_out += at % 2 ? ": " : at ? ", " : "";
                member = at % 2 ? &entry.second : &entry.first;
            } else {
                if (at)
                    m_out += ", ";
                member = &level.items[at];
            }
            // `level` may move once enter() opens another: it is not used after this point.
            if (!enter(*member))
                m_out += member->string() ? quoted(*member->string()) : describeScalar(*member);
        }
    }

private:
    struct Level {
        const Any* items { nullptr };
        const std::pair<Any, Any>* entries { nullptr };
        size_t count { 0 };
        size_t next { 0 };
    };

    // Opens a container (written whole when empty); false for any other value.
    bool enter(const Any& value)
    {
        Level level;
        if (auto* array = value.arrayStorage()) {
            level.items = array->items.data();
            level.count = array->items.size();
        } else if (auto* set = value.setStorage()) {
            level.items = set->members.data();
            level.count = set->members.size();
        } else if (auto* map = value.dictionaryStorage()) {
            if (map->entries.empty()) {
                m_out += "[:]";
                return true;
            }
            level.entries = map->entries.data();
            level.count = map->entries.size() * 2;
        } else {
            return false;
        }
        m_out += '[';
        if (level.count == 0)
            m_out += ']';
        else
            m_levels.push_back(level);
        return true;
    }

    std::string& m_out;
    std::vector<Level> m_levels;
};

} // namespace

std::string debugDescribe(const Any& value)
{
    if (auto* s = value.string())
        return quoted(*s);
    return describe(value);
}

std::string describe(const Any& value)
{
    std::string out;
    ValueDescriber(out).describe(value);
    return out;
}

// ---- opaque values ----------------------------------------------------------------------------

std::vector<MirrorChild> Opaque::children() const
{
    return {};
}

std::string Opaque::description() const
{
    // The default rendering of a structure: its name and labelled children.
    auto list = children();
    if (displayStyle() == DisplayStyle::Tuple && list.empty())
        return "()";
    std::string out = typeName() + "(";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += ", ";
        if (!list[i].label.empty())
            out += list[i].label + ": ";
        out += debugDescribe(list[i].value);
    }
    return out + ")";
}

// ---- reflection -------------------------------------------------------------------------------

static Mirror objectMirror(const rt::Object& object, rt::Class* level)
{
    Mirror m;
    m.typeName = level->name();
    m.displayStyle = reflectedDisplayStyle(level);
    m.children = reflectedChildren(object, level);
    rt::Class* super = level->superclass();
    if (super && super->name() != "NSObject") {
        rt::Id keep(const_cast<rt::Object*>(&object));
        m.superclassMirror = [keep, super]() -> std::optional<Mirror> { return objectMirror(*keep, super); };
    }
    return m;
}

Mirror reflect(const Any& value)
{
    Mirror m;
    m.typeName = value.typeName();
    switch (value.kind()) {
    case Kind::None:
        m.displayStyle = DisplayStyle::Optional;
        return m;
    case Kind::Array:
        m.displayStyle = DisplayStyle::Collection;
        for (auto& item : value.arrayStorage()->items)
            m.children.push_back({ {}, item });
        return m;
    case Kind::Dictionary:
        m.displayStyle = DisplayStyle::Dictionary;
        for (auto& [k, v] : value.dictionaryStorage()->entries)
            m.children.push_back({ {}, Any::array({ k, v }) });
        return m;
    case Kind::Set:
        m.displayStyle = DisplayStyle::Set;
        for (auto& member : value.setStorage()->members)
            m.children.push_back({ {}, member });
        return m;
    case Kind::Opaque:
        m.displayStyle = value.opaqueBox()->displayStyle();
        m.children = value.opaqueBox()->children();
        return m;
    case Kind::Object: {
        auto* o = value.objectPointer();
        if (auto* boxed = dynamic_cast<const BoxedValue*>(o))
            return reflect(boxed->value());
        return objectMirror(*o, o->isa());
    }
    default:
        return m;
    }
}

} // namespace zyl
