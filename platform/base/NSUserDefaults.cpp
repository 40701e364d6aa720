#include "platform/base/NSUserDefaults.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Paths.h"
#include "platform/base/PropertyList.h"
#include "platform/runtime/Exception.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view kFileName = "shellapp.plist";

struct StandardSlot final {
    std::mutex lock;
    rt::Ref<NSUserDefaults> defaults;
};

StandardSlot& standardSlot()
{
    static StandardSlot slot;
    return slot;
}

} // namespace

NSUserDefaults::NSUserDefaults()
    : m_values { NSMutableDictionary::dictionary() }
{
}

NSUserDefaults::NSUserDefaults(std::string path)
    : m_path { std::move(path) }
    , m_values { NSMutableDictionary::dictionary() }
{
    load();
}

std::string NSUserDefaults::standardPath()
{
    return paths::join(paths::preferencesDirectory(), kFileName);
}

rt::Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults()
{
    std::string path = standardPath();
    auto& slot = standardSlot();
    std::lock_guard guard(slot.lock);
    if (!slot.defaults || slot.defaults->path() != path)
        slot.defaults = rt::make<NSUserDefaults>(std::move(path));
    return slot.defaults;
}

void NSUserDefaults::resetStandardUserDefaults()
{
    auto& slot = standardSlot();
    std::lock_guard guard(slot.lock);
    slot.defaults = nullptr;
}

void NSUserDefaults::load()
{
    if (m_path.empty())
        return;
    rt::Ref<NSError> error;
    auto data = NSData::dataWithContentsOfFile(m_path, &error);
    if (!data) {
        if (error && error->code() != NSFileReadNoSuchFileError)
            NSLog("Could not read the user defaults at " + m_path + ": " + error->describe());
        return;
    }
    rt::Id list = NSPropertyListSerialization::propertyListWithData(
        data.get(), NSPropertyListImmutable, nullptr, &error);
    auto* dictionary = dynamic_cast<NSDictionary*>(list.get());
    if (!dictionary) {
        NSLog("Ignoring malformed user defaults at " + m_path + ": "
            + (error ? error->describe() : std::string("the root is not a dictionary")));
        return;
    }
    m_values->addEntriesFromDictionary(dictionary);
}

namespace {
// Equal and of one kind: a boolean and a number of equal value are not the same value to keep.
bool sameValue(const rt::Object* old, const rt::Object* value)
{
    if (!old || !old->isEqual(value))
        return false;
    auto* oldNumber = dynamic_cast<const NSNumber*>(old);
    auto* number = dynamic_cast<const NSNumber*>(value);
    return !oldNumber || !number || std::strcmp(oldNumber->objCType(), number->objCType()) == 0;
}
} // namespace

bool NSUserDefaults::persist()
{
    if (m_path.empty())
        return true;
    rt::Ref<NSError> error;
    auto data = NSPropertyListSerialization::dataWithPropertyList(
        m_values.get(), NSPropertyListXMLFormat_v1_0, &error);
    if (data) {
        size_t slash = m_path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            paths::makeDirectories(std::string_view(m_path).substr(0, slash));
        if (data->writeToFile(m_path, WriteMode::Atomically, &error)) {
            m_written = true;
            return true;
        }
    }
    m_written = false;
    NSLog("Could not write the user defaults to " + m_path + ": "
        + (error ? error->describe() : std::string()));
    return false;
}

rt::Id NSUserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard guard(m_lock);
    return m_values->objectForKey(key);
}

void NSUserDefaults::setObject(const rt::Id& value, std::string_view key)
{
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    // A copy, so a caller that changes its mutable value afterwards does not change what is stored.
    rt::Id stored = plist::deepCopy(value.get(), NSPropertyListImmutable);
    if (!stored)
        throw rt::Exception(rt::kInvalidArgumentException,
            "Attempt to insert non-property list object " + value->describe() + " for key "
                + std::string(key));
    std::lock_guard guard(m_lock);
    if (m_written && sameValue(m_values->objectForKey(key).get(), stored.get()))
        return;
    m_values->setObject(std::move(stored), key);
    persist();
}

void NSUserDefaults::removeObjectForKey(std::string_view key)
{
    std::lock_guard guard(m_lock);
    auto text = nsstr(key);
    if (!m_values->objectForKey(text.get()))
        return;
    m_values->removeObjectForKey(text.get());
    persist();
}

rt::Ref<NSString> NSUserDefaults::stringForKey(std::string_view key) const
{
    rt::Id value = objectForKey(key);
    if (auto* text = dynamic_cast<NSString*>(value.get()))
        return rt::Ref<NSString>(text);
    if (auto* number = dynamic_cast<NSNumber*>(value.get()))
        return number->stringValueObject();
    return nullptr;
}

rt::Ref<NSArray> NSUserDefaults::arrayForKey(std::string_view key) const
{
    return rt::dynamicCast<NSArray>(objectForKey(key));
}

rt::Ref<NSDictionary> NSUserDefaults::dictionaryForKey(std::string_view key) const
{
    return rt::dynamicCast<NSDictionary>(objectForKey(key));
}

rt::Ref<NSData> NSUserDefaults::dataForKey(std::string_view key) const
{
    return rt::dynamicCast<NSData>(objectForKey(key));
}

long NSUserDefaults::integerForKey(std::string_view key) const
{
    rt::Id value = objectForKey(key);
    if (auto* number = dynamic_cast<NSNumber*>(value.get()))
        return number->longValue();
    if (auto* text = dynamic_cast<NSString*>(value.get()))
        return static_cast<long>(text->integerValue());
    return 0;
}

bool NSUserDefaults::boolForKey(std::string_view key) const
{
    rt::Id value = objectForKey(key);
    if (auto* number = dynamic_cast<NSNumber*>(value.get()))
        return number->boolValue();
    if (auto* text = dynamic_cast<NSString*>(value.get()))
        return text->boolValue();
    return false;
}

double NSUserDefaults::doubleForKey(std::string_view key) const
{
    rt::Id value = objectForKey(key);
    if (auto* number = dynamic_cast<NSNumber*>(value.get()))
        return number->doubleValue();
    if (auto* text = dynamic_cast<NSString*>(value.get()))
        return text->doubleValue();
    return 0;
}

void NSUserDefaults::setInteger(long value, std::string_view key)
{
    setObject(NSNumber::numberWithLongLong(value), key);
}

void NSUserDefaults::setBool(bool value, std::string_view key)
{
    setObject(NSNumber::numberWithBool(value), key);
}

void NSUserDefaults::setDouble(double value, std::string_view key)
{
    setObject(NSNumber::numberWithDouble(value), key);
}

rt::Ref<NSDictionary> NSUserDefaults::dictionaryRepresentation() const
{
    std::lock_guard guard(m_lock);
    return m_values->copy();
}

bool NSUserDefaults::synchronize()
{
    std::lock_guard guard(m_lock);
    return m_written || persist();
}

RT_IMPLEMENT(NSUserDefaults)
{
    using Defaults = NSUserDefaults;
    cls.classMethod<&Defaults::standardUserDefaults>("standardUserDefaults")
        .classMethod<&Defaults::resetStandardUserDefaults>("resetStandardUserDefaults");
    cls.method<&Defaults::objectForKey>("objectForKey:")
        .method<&Defaults::setObject>("setObject:forKey:")
        .method<&Defaults::removeObjectForKey>("removeObjectForKey:")
        .method<&Defaults::stringForKey>("stringForKey:")
        .method<&Defaults::integerForKey>("integerForKey:")
        .method<&Defaults::boolForKey>("boolForKey:")
        .method<&Defaults::doubleForKey>("doubleForKey:")
        .method<&Defaults::setInteger>("setInteger:forKey:")
        .method<&Defaults::setBool>("setBool:forKey:")
        .method<&Defaults::setDouble>("setDouble:forKey:")
        .method<&Defaults::synchronize>("synchronize")
        .method<&Defaults::dictionaryRepresentation>("dictionaryRepresentation");
}
