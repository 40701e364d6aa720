#include "foundation/core/console.h"

#include "foundation/core/BoxedValue.h"
#include "foundation/core/KivLogProtocol.h"
#include "foundation/core/ZYLError.h"
#include "foundation/core/ZYLJSONObject.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Message.h"

#include <unicode/regex.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <variant>

namespace zyl {

namespace {

constexpr std::string_view kBegin = "---BEGIN:CONSOLE---";
constexpr std::string_view kEnd = "---END:CONSOLE---";

std::mutex g_captureLock;
std::vector<ConsoleCapture::Entry>* g_capture = nullptr;

// ---- descriptors ------------------------------------------------------------------------------

// The identities of the values being described, outermost first.
using Stack = std::vector<const void*>;
using Dict = rt::Ref<NSMutableDictionary>;

Dict dict()
{
    return NSMutableDictionary::dictionary();
}

Dict objectDescriptor(std::string_view subType, std::string_view className)
{
    auto out = dict();
    out->setObject(nsstr("object"), "type");
    if (!subType.empty())
        out->setObject(nsstr(subType), "subType");
    out->setObject(NSString::string(className), "className");
    return out;
}

Dict nullDescriptor()
{
    auto out = dict();
    out->setObject(nsstr("null"), "type");
    out->setObject(nsstr("null"), "value");
    return out;
}

Dict circularMarker()
{
    auto out = dict();
    out->setObject(nsstr("[Circular]"), "value");
    return out;
}

// A descriptor with "name" set (or replaced); the describers hand out fresh dictionaries, except
// a value's own `tologJSON()`, which is copied before it is changed.
rt::Id named(rt::Id descriptor, const String& name)
{
    auto* d = dynamic_cast<NSDictionary*>(descriptor.get());
    if (!d)
        return descriptor;
    auto out = d->mutableCopy();
    out->setObject(NSString::stringWithUTF16(name), "name");
    return out;
}

// A value handed around as an object form of something else is described as that.
Any unboxed(const Any& value)
{
    if (auto* boxed = dynamic_cast<const BoxedValue*>(value.objectPointer()))
        return boxed->value();
    return value;
}

bool isFunction(const Any& value)
{
    return value.typeName().find(" -> ") != std::string::npos;
}

bool isMap(const Any& value)
{
    return value.dictionaryStorage() || dynamic_cast<const NSDictionary*>(value.objectPointer());
}

bool isArray(const Any& value)
{
    return value.arrayStorage() || dynamic_cast<const NSArray*>(value.objectPointer());
}

bool isOrderedSet(const Any& value)
{
    return dynamic_cast<const NSMutableOrderedSet*>(value.objectPointer());
}

bool isSet(const Any& value)
{
    return value.setStorage() || dynamic_cast<const NSSet*>(value.objectPointer());
}

rt::Id describeNested(const Any& value, Stack& stack);
rt::Id describeObject(const Any& value, Stack& stack);

template <class Describer> rt::Id guarded(const Any& value, Stack& stack, Describer describer)
{
    const void* identity = value.identity();
    if (identity && std::find(stack.begin(), stack.end(), identity) != stack.end())
        return circularMarker();
    if (identity)
        stack.push_back(identity);
    rt::Id out = describer(value, stack);
    if (identity)
        std::erase(stack, identity);
    return out;
}

// Container members that hold nothing (an absent element, an empty optional of an optional
// element type) are null.
rt::Id describeMember(const Any& value, Stack& stack)
{
    return console::isOptionalValueNil(value) ? rt::Id(nullDescriptor()) : describeNested(value, stack);
}

rt::Id describePlainObject(const Any& value, Stack& stack)
{
    auto* object = static_cast<const ZYLJSONObject*>(value.objectPointer());
    auto out = objectDescriptor("object", "ZYLJSONObject");
    auto properties = NSMutableArray::array();
    for (auto& [key, member] : object->fullMap().dictionaryStorage()->entries)
        properties->addObject(
            named(describeMember(member, stack), key.string() ? *key.string() : fromUTF8(describe(key))));
    if (auto position = object->sourceMapPosition())
        out->setObject(position->tologJSON(), "__$originalPosition");
    auto inner = dict();
    inner->setObject(properties, "properties");
    out->setObject(inner, "value");
    return out;
}

std::vector<std::pair<Any, Any>> mapEntries(const Any& map)
{
    if (auto* d = map.dictionaryStorage())
        return d->entries;
    return detail::entriesOfDictionaryObject(map.objectPointer())
        .value_or(std::vector<std::pair<Any, Any>> {});
}

rt::Id describeMap(const Any& value, Stack& stack)
{
    auto out = objectDescriptor("map", "Map");
    auto entries = NSMutableArray::array();
    auto list = mapEntries(value);
    for (auto& [key, member] : list) {
        auto entry = dict();
        entry->setObject(console::getDetailDescribe(key), "key");
        entry->setObject(describeMember(member, stack), "value");
        entries->addObject(entry);
    }
    auto inner = dict();
    inner->setObject(entries, "entries");
    out->setObject(inner, "value");
    out->setObject(NSString::string("Map(" + std::to_string(list.size()) + ")"), "description");
    return out;
}

rt::Id describeArray(const Any& value, Stack& stack)
{
    auto out = objectDescriptor("array", "Array");
    auto properties = NSMutableArray::array();
    auto elements = detail::listElements(value).value_or(std::vector<Any> {});
    for (size_t i = 0; i < elements.size(); ++i)
        properties->addObject(named(describeMember(elements[i], stack), fromUTF8(std::to_string(i))));
    auto inner = dict();
    inner->setObject(properties, "properties");
    out->setObject(inner, "value");
    return out;
}

rt::Id describeSet(const Any& value, Stack& stack)
{
    auto out = objectDescriptor("set", "Set");
    auto entries = NSMutableArray::array();
    std::vector<Any> members;
    if (auto* s = value.setStorage()) {
        members = s->members;
    } else if (auto* ordered = dynamic_cast<const NSOrderedSet*>(value.objectPointer())) {
        for (auto& item : ordered->items())
            members.emplace_back(item);
    } else if (auto* set = dynamic_cast<const NSSet*>(value.objectPointer())) {
        for (auto& item : set->items())
            members.emplace_back(item);
    }
    for (auto& member : members) {
        auto entry = dict();
        entry->setObject(describeMember(member, stack), "value");
        entries->addObject(entry);
    }
    auto inner = dict();
    inner->setObject(entries, "entries");
    out->setObject(inner, "value");
    out->setObject(NSString::string("Set(" + std::to_string(members.size()) + ")"), "description");
    return out;
}

// How a property value shows itself to reflection; platform containers count as the collections
// they stand for.
DisplayStyle styleOf(const Any& value)
{
    if (value.isNothing())
        return DisplayStyle::Optional;
    if (auto* object = value.objectPointer()) {
        if (dynamic_cast<const NSDictionary*>(object))
            return DisplayStyle::Dictionary;
        if (dynamic_cast<const NSArray*>(object))
            return DisplayStyle::Collection;
        if (dynamic_cast<const NSSet*>(object) || dynamic_cast<const NSOrderedSet*>(object))
            return DisplayStyle::Set;
    }
    return reflect(value).displayStyle;
}

// A property value's descriptor, or the default text rendering of a value no describer takes.
std::variant<rt::Id, std::string> describeProperty(const Any& raw, const std::string& name, Stack& stack)
{
    Any value = unboxed(raw);
    switch (styleOf(value)) {
    case DisplayStyle::Optional: {
        auto out = dict();
        out->setObject(nsstr("null"), "type");
        out->setObject(NSString::string(name), "name");
        out->setObject(nsstr("null"), "value");
        return rt::Id(out);
    }
    default:
        break;
    }
    if (isFunction(value))
        return console::createFunctionDescribe(value);
    if (rt::Id own = logJSONOf(value))
        return own;
    if (dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return guarded(value, stack, describePlainObject);
    switch (styleOf(value)) {
    case DisplayStyle::Class:
    case DisplayStyle::Struct:
        return guarded(value, stack, describeObject);
    case DisplayStyle::Collection:
        return guarded(value, stack, describeArray);
    case DisplayStyle::Set:
        return guarded(value, stack, describeSet);
    case DisplayStyle::Dictionary:
        return guarded(value, stack, describeMap);
    case DisplayStyle::None:
        if (isArray(value))
            return guarded(value, stack, describeArray);
        if (isMap(value))
            return guarded(value, stack, describeMap);
        break;
    default:
        break;
    }
    return describe(value);
}

std::vector<MirrorChild> levelsOf(const Mirror& mirror, bool wholeChain)
{
    std::vector<MirrorChild> out = mirror.children;
    if (!wholeChain)
        return out;
    auto level = mirror.superclassMirror ? mirror.superclassMirror() : std::nullopt;
    while (level) {
        out.insert(out.end(), level->children.begin(), level->children.end());
        level = level->superclassMirror ? level->superclassMirror() : std::nullopt;
    }
    return out;
}

rt::Id describeObject(const Any& value, Stack& stack)
{
    Mirror mirror = reflect(value);
    bool isError = dynamic_cast<const ZYLError*>(value.objectPointer()) != nullptr;
    auto out = objectDescriptor(isError ? "error" : "", mirror.typeName);
    auto properties = NSMutableArray::array();
    for (auto& child : levelsOf(mirror, isError)) {
        if (child.label.empty())
            continue;
        auto described = describeProperty(child.value, child.label, stack);
        rt::Id entry;
        if (auto* d = std::get_if<rt::Id>(&described); d && dynamic_cast<NSDictionary*>(d->get())) {
            entry = *d;
        } else {
            auto text = dict();
            text->setObject(nsstr("string"), "type");
            text->setObject(NSString::string(std::holds_alternative<std::string>(described)
                                    ? std::get<std::string>(described)
                                    : std::string {}),
                "value");
            entry = text;
        }
        properties->addObject(named(entry, fromUTF8(child.label)));
    }
    auto inner = dict();
    inner->setObject(properties, "properties");
    out->setObject(inner, "value");
    if (auto* mapped = dynamic_cast<const IZYLSourceMap*>(value.objectPointer()))
        if (auto position = mapped->getOriginalPosition())
            out->setObject(position->tologJSON(), "__$originalPosition");
    return out;
}

rt::Id describeNested(const Any& raw, Stack& stack)
{
    Any value = unboxed(raw);
    if (isFunction(value))
        return console::createFunctionDescribe(value);
    if (dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return guarded(value, stack, describePlainObject);
    if (rt::Id own = logJSONOf(value))
        return own;
    if (isMap(value))
        return guarded(value, stack, describeMap);
    if (isArray(value))
        return guarded(value, stack, describeArray);
    if (isOrderedSet(value) || isSet(value))
        return guarded(value, stack, describeSet);
    return guarded(value, stack, describeObject);
}

// ---- function signatures ----------------------------------------------------------------------

icu::UnicodeString unicode(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::RegexPattern> compile(const char* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicode(pattern), 0, parseError, status));
    if (U_FAILURE(status)) {
        std::printf("Invalid regex: %s\n", u_errorName(status));
        return nullptr;
    }
    return compiled;
}

std::string replacingAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// ---- the record -------------------------------------------------------------------------------

std::string console::parseLog(const std::vector<Any>& items)
{
    std::string body;
    if (JZKivBridge::isBaseIpa()) {
        auto descriptors = NSMutableArray::array();
        for (auto& item : items)
            descriptors->addObject(getDetailDescribe(item));
        if (NSJSONSerialization::isValidJSONObject(descriptors.get())) {
            auto text = NSJSONSerialization::dataWithJSONObject(
                descriptors.get(), NSJSONWritingOptions::SortedKeys);
            if (text)
                body = std::move(text.value());
        }
    }
    return std::string(kBegin) + body + std::string(kEnd);
}

void console::report(const std::vector<Any>& items, std::string_view level)
{
    JZZYLProxy::commitLogMessage(parseLog(items), level);
}

bool console::isOptionalValueNil(const Any& value)
{
    return value.isNothing();
}

rt::Id console::getDetailDescribe(const Any& raw)
{
    Any value = unboxed(raw);
    if (isOptionalValueNil(value))
        return nullDescriptor();
    if (isFunction(value))
        return createFunctionDescribe(value);
    // At the top level no cycle test is made: the stack starts with the value itself.
    auto start = [&](rt::Id (*describer)(const Any&, Stack&)) {
        Stack stack;
        if (auto* identity = value.identity())
            stack.push_back(identity);
        return describer(value, stack);
    };
    if (dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return start(describePlainObject);
    if (rt::Id own = logJSONOf(value))
        return own;
    if (isMap(value))
        return start(describeMap);
    if (isArray(value))
        return start(describeArray);
    if (isOrderedSet(value) || isSet(value))
        return start(describeSet);
    return start(describeObject);
}

rt::Id console::createFunctionDescribe(const Any& function)
{
    auto out = dict();
    out->setObject(nsstr("function"), "type");
    auto signature = extractFunctionSignature(function.typeName());
    if (signature.parameters && !signature.parameters->empty()) {
        auto list = NSMutableArray::array();
        for (auto& parameter : *signature.parameters)
            list->addObject(NSString::string(parameter));
        out->setObject(list, "parameter");
    }
    if (signature.returned && !signature.returned->empty())
        out->setObject(NSString::string(*signature.returned), "returned");
    out->setObject(nsstr("f () { [native code] }"), "value");
    return out;
}

console::FunctionSignature console::extractFunctionSignature(std::string_view typeName)
{
    auto pattern = compile(R"(\((.*?)\)\s*->\s*(.+)$)");
    if (!pattern)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = unicode(typeName);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return {};
    auto group = [&](int32_t n) -> std::optional<std::string> {
        UErrorCode s = U_ZERO_ERROR;
        if (matcher->start(n, s) < 0 || U_FAILURE(s))
            return std::nullopt;
        return utf8(matcher->group(n, s));
    };
    std::optional<std::string> parameterText = group(1);
    std::optional<std::string> returnText = group(2);
    if (parameterText)
        parameterText = replaceOptionals(*parameterText);

    FunctionSignature out;
    if (returnText) {
        if (*returnText == "()" || *returnText == "()>") {
            out.returned = std::string {};
        } else {
            out.returned = replaceOptionals(*returnText);
            if (out.returned && out.returned->ends_with("?>"))
                out.returned->pop_back();
        }
    }
    if (parameterText) {
        std::vector<std::string> parameters;
        size_t start = 0;
        for (;;) {
            size_t comma = parameterText->find(',', start);
            std::string piece = parameterText->substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            if (auto space = piece.find(' '); space != std::string::npos)
                piece.erase(space, 1);
            if (!piece.empty())
                parameters.push_back(std::move(piece));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        out.parameters = std::move(parameters);
    }
    return out;
}

std::optional<std::string> console::replaceOptionals(std::string_view text)
{
    auto pattern = compile("Optional<([^>]+)>");
    if (!pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> matches;
    while (matcher->find(status) && U_SUCCESS(status))
        matches.emplace_back(utf8(matcher->group(status)), utf8(matcher->group(1, status)));
    std::string out(text);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        out = replacingAll(std::move(out), it->first, it->second + "?");
    return out;
}

// ---- the hand-over ----------------------------------------------------------------------------

void JZZYLProxy::commitLogMessage(const std::optional<std::string>& record, std::string_view level)
{
    std::string text = record.value_or(std::string {});
    ConsoleCapture::record(text, level);
    rt::Id handler = WXSDKEngine::handlerForProtocol(kH5ConsoleProtocol);
    if (!handler || !rt::respondsTo(handler, rt::sel("commitLogMessage:")))
        return;
    auto message = NSMutableDictionary::dictionary();
    message->setObject(NSString::string(text), "m");
    message->setObject(NSString::string(level), "l");
    rt::send(handler, rt::sel("commitLogMessage:"), rt::Id(message));
}

ConsoleCapture::ConsoleCapture()
{
    std::lock_guard guard(g_captureLock);
    g_capture = new std::vector<Entry>;
}

ConsoleCapture::~ConsoleCapture()
{
    std::lock_guard guard(g_captureLock);
    delete g_capture;
    g_capture = nullptr;
}

std::vector<ConsoleCapture::Entry> ConsoleCapture::entries() const
{
    std::lock_guard guard(g_captureLock);
    return g_capture ? *g_capture : std::vector<Entry> {};
}

void ConsoleCapture::record(std::string_view record, std::string_view level)
{
    std::lock_guard guard(g_captureLock);
    if (g_capture)
        g_capture->push_back({ std::string(record), std::string(level) });
}

} // namespace zyl
