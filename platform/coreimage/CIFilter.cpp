#include "platform/coreimage/CIFilter.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coreimage/CIColor.h"
#include "platform/runtime/Exception.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace ci {

void addBuiltInFilters(std::vector<FilterDefinition>& out);

namespace {

struct Registry {
    std::mutex lock;
    // Definitions are never freed: filters made from a replaced one keep pointing at it.
    std::deque<FilterDefinition> definitions;
    std::map<std::string, const FilterDefinition*, std::less<>> byName;
};

Registry& registry()
{
    // Left alive at exit: filters in static storage may still point into it.
    static Registry* instance = [] {
        auto* made = new Registry;
        std::vector<FilterDefinition> builtIns;
        addBuiltInFilters(builtIns);
        for (auto& definition : builtIns) {
            made->definitions.push_back(std::move(definition));
            made->byName[made->definitions.back().name] = &made->definitions.back();
        }
        return made;
    }();
    return *instance;
}

const char* className(InputKind kind)
{
    switch (kind) {
    case InputKind::Image:
        return "CIImage";
    case InputKind::Number:
        return "NSNumber";
    case InputKind::Vector:
        return "CIVector";
    case InputKind::Color:
        return "CIColor";
    case InputKind::Transform:
        return "NSValue";
    }
    return "NSObject";
}

bool fits(InputKind kind, const rt::Object* value)
{
    switch (kind) {
    case InputKind::Image:
        return dynamic_cast<const CIImage*>(value);
    case InputKind::Number:
        return dynamic_cast<const NSNumber*>(value);
    case InputKind::Vector:
        return dynamic_cast<const CIVector*>(value);
    case InputKind::Color:
        return dynamic_cast<const CIColor*>(value);
    case InputKind::Transform:
        if (auto* boxed = dynamic_cast<const NSValue*>(value))
            return boxed->encoding() == rt::Encode<CGAffineTransform>::text();
        return false;
    }
    return false;
}

} // namespace

void registerFilter(FilterDefinition definition)
{
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.definitions.push_back(std::move(definition));
    r.byName[r.definitions.back().name] = &r.definitions.back();
}

const FilterDefinition* findFilter(std::string_view name)
{
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    auto found = r.byName.find(name);
    return found == r.byName.end() ? nullptr : found->second;
}

} // namespace ci

namespace {

class StoredInputs final : public ci::FilterInputs {
public:
    StoredInputs(const ci::FilterDefinition& definition, const std::vector<rt::Id>& values)
        : m_definition(definition)
        , m_values(values)
    {
    }

    rt::Ref<CIImage> image(std::string_view key) const override
    {
        return rt::dynamicCast<CIImage>(value(key));
    }
    double number(std::string_view key) const override
    {
        auto number = rt::dynamicCast<NSNumber>(value(key));
        return number ? number->doubleValue() : 0;
    }
    std::vector<double> vector(std::string_view key) const override
    {
        auto vector = rt::dynamicCast<CIVector>(value(key));
        return vector ? vector->values() : std::vector<double> {};
    }
    std::vector<double> color(std::string_view key) const override
    {
        auto color = rt::dynamicCast<CIColor>(value(key));
        if (!color)
            return { 0, 0, 0, 0 };
        return { color->red(), color->green(), color->blue(), color->alpha() };
    }
    CGAffineTransform transform(std::string_view key) const override
    {
        auto boxed = rt::dynamicCast<NSValue>(value(key));
        auto transform = boxed ? boxed->valueAs<CGAffineTransform>() : std::nullopt;
        return transform.value_or(CGAffineTransformIdentity);
    }

private:
    rt::Id value(std::string_view key) const
    {
        for (size_t i = 0; i < m_definition.inputs.size(); ++i)
            if (m_definition.inputs[i].key == key)
                return m_values[i] ? m_values[i] : m_definition.inputs[i].defaultValue;
        return nullptr;
    }
    const ci::FilterDefinition& m_definition;
    const std::vector<rt::Id>& m_values;
};

[[noreturn]] void unknownKey(const CIFilter& filter, std::string_view key, const char* selector)
{
    throw rt::Exception(rt::kUnknownKeyException,
        "[<CIFilter " + filter.name() + "> " + selector
            + "]: this class is not key value coding-compliant for the key " + std::string(key) + ".");
}

rt::Ref<NSArray> textArray(const std::vector<std::string>& texts)
{
    std::vector<rt::Id> items;
    items.reserve(texts.size());
    for (auto& text : texts)
        items.push_back(NSString::string(text));
    return rt::make<NSArray>(std::move(items));
}

} // namespace

CIFilter::CIFilter(const ci::FilterDefinition* definition)
    : m_definition(definition)
    , m_values(definition ? definition->inputs.size() : 0)
{
}

rt::Ref<CIFilter> CIFilter::filterWithName(std::string_view name)
{
    const auto* definition = ci::findFilter(name);
    if (!definition)
        return nullptr;
    return rt::make<CIFilter>(definition);
}

std::vector<std::string> CIFilter::filterNames()
{
    std::vector<std::string> names;
    auto& r = ci::registry();
    std::lock_guard lock(r.lock);
    for (auto& [name, definition] : r.byName)
        names.push_back(name);
    return names;
}

std::string CIFilter::name() const
{
    return m_definition ? m_definition->name : std::string();
}

void CIFilter::setDefaults()
{
    std::fill(m_values.begin(), m_values.end(), nullptr);
}

std::vector<std::string> CIFilter::inputKeys() const
{
    std::vector<std::string> keys;
    if (m_definition)
        for (auto& input : m_definition->inputs)
            keys.push_back(input.key);
    return keys;
}

std::vector<std::string> CIFilter::outputKeys() const
{
    return { kCIOutputImageKey };
}

const ci::InputDefinition* CIFilter::input(std::string_view key) const
{
    if (!m_definition)
        return nullptr;
    for (auto& input : m_definition->inputs)
        if (input.key == key)
            return &input;
    return nullptr;
}

rt::Id CIFilter::valueForKey(std::string_view key) const
{
    if (key == kCIOutputImageKey)
        return outputImage();
    const auto* definition = input(key);
    if (!definition)
        unknownKey(*this, key, "valueForUndefinedKey:");
    const rt::Id& value = m_values[static_cast<size_t>(definition - m_definition->inputs.data())];
    return value ? value : definition->defaultValue;
}

void CIFilter::setValueForKey(rt::Id value, std::string_view key)
{
    const auto* definition = input(key);
    if (!definition)
        unknownKey(*this, key, "setValue:forUndefinedKey:");
    if (value && !ci::fits(definition->kind, value.get()))
        throw rt::Exception(rt::kInvalidArgumentException,
            "[<CIFilter " + name() + "> setValue:forKey:]: " + std::string(key) + " takes a "
                + ci::className(definition->kind) + ", not a " + std::string(value->isa()->name()));
    m_values[static_cast<size_t>(definition - m_definition->inputs.data())] = std::move(value);
}

rt::Ref<CIImage> CIFilter::outputImage() const
{
    if (!m_definition)
        return nullptr;
    StoredInputs inputs(*m_definition, m_values);
    return m_definition->apply(inputs);
}

rt::Ref<NSDictionary> CIFilter::attributes() const
{
    auto attributes = NSMutableDictionary::dictionary();
    if (!m_definition)
        return attributes;
    attributes->setObject(NSString::string(m_definition->name), kCIAttributeFilterName);
    attributes->setObject(NSString::string(m_definition->displayName), kCIAttributeFilterDisplayName);
    attributes->setObject(textArray(m_definition->categories), kCIAttributeFilterCategories);
    for (auto& input : m_definition->inputs) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(NSString::string(ci::className(input.kind)), kCIAttributeClass);
        if (input.defaultValue)
            entry->setObject(input.defaultValue, kCIAttributeDefault);
        entry->setObject(NSString::string(input.displayName), kCIAttributeDisplayName);
        attributes->setObject(entry, input.key);
    }
    return attributes;
}

rt::Ref<CIFilter> CIFilter::copy() const
{
    auto copy = rt::make<CIFilter>(m_definition);
    copy->m_values = m_values;
    return copy;
}

void CIFilter::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver || !m_definition)
        return;
    archiver->encodeObject(NSString::string(m_definition->name).get(), "CIFilterName");
    for (size_t i = 0; i < m_definition->inputs.size(); ++i) {
        const auto& input = m_definition->inputs[i];
        if (input.kind == ci::InputKind::Image)
            continue;
        archiver->encodeObject((m_values[i] ? m_values[i] : input.defaultValue).get(), input.key);
    }
}

rt::Id CIFilter::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    auto name = rt::dynamicCast<NSString>(reader->decodeObject("CIFilterName"));
    const auto* definition = name ? ci::findFilter(name->utf8()) : nullptr;
    if (!definition)
        return nullptr;
    m_definition = definition;
    m_values.assign(definition->inputs.size(), nullptr);
    for (size_t i = 0; i < definition->inputs.size(); ++i) {
        const auto& input = definition->inputs[i];
        if (input.kind == ci::InputKind::Image)
            continue;
        rt::Id value = reader->decodeObject(input.key);
        if (value && ci::fits(input.kind, value.get()))
            m_values[i] = std::move(value);
    }
    return rt::Id(this);
}

namespace {

rt::Ref<CIFilter> filterNamed(rt::Ref<NSString> name)
{
    return name ? CIFilter::filterWithName(name->utf8()) : nullptr;
}

rt::Id undefinedValue(const CIFilter* filter, rt::Ref<NSString> key)
{
    return filter->valueForKey(key ? key->utf8() : std::string());
}

void setUndefinedValue(CIFilter* filter, rt::Id value, rt::Ref<NSString> key)
{
    filter->setValueForKey(std::move(value), key ? key->utf8() : std::string());
}

rt::Ref<NSArray> inputKeyArray(const CIFilter* filter)
{
    return textArray(filter->inputKeys());
}

rt::Ref<NSArray> outputKeyArray(const CIFilter* filter)
{
    return textArray(filter->outputKeys());
}

} // namespace

RT_IMPLEMENT(CIFilter)
{
    cls.classMethod<&filterNamed>("filterWithName:");
    cls.method<&CIFilter::name>("name");
    cls.method<&CIFilter::setDefaults>("setDefaults");
    cls.method<&inputKeyArray>("inputKeys");
    cls.method<&outputKeyArray>("outputKeys");
    cls.method<&CIFilter::outputImage>("outputImage");
    cls.method<&CIFilter::attributes>("attributes");
    cls.method<&CIFilter::copy>("copy");
    // Inputs are no properties of their own: key-value coding reaches them through these.
    cls.method<&undefinedValue>("valueForUndefinedKey:");
    cls.method<&setUndefinedValue>("setValue:forUndefinedKey:");
    cls.method<&CIFilter::encodeWithCoder>("encodeWithCoder:")
        .method<&CIFilter::initWithCoder>("initWithCoder:");
}
