#include "platform/runtime/Encoding.h"
#include "platform/runtime/Traits.h"

#include <algorithm>
#include <cctype>

namespace rt::encoding {

std::string_view stripQualifiers(std::string_view type)
{
    while (!type.empty() && std::string_view("rnNoORV").find(type.front()) != std::string_view::npos)
        type.remove_prefix(1);
    return type;
}

namespace {

// Length of the complete type at the start of `t` (qualifiers included), 0 when malformed.
size_t typeLength(std::string_view t, int depth = 0)
{
    if (depth > 64)
        return 0;
    size_t i = 0;
    while (i < t.size() && std::string_view("rnNoORV").find(t[i]) != std::string_view::npos)
        ++i;
    if (i >= t.size())
        return 0;
    char c = t[i];
    switch (c) {
    case 'c':
    case 'C':
    case 's':
    case 'S':
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
    case 'f':
    case 'd':
    case 'D':
    case 'B':
    case 'v':
    case '*':
    case '#':
    case ':':
    case '?':
        return i + 1;
    case '@':
        if (i + 1 < t.size() && t[i + 1] == '?')
            return i + 2;
        if (i + 1 < t.size() && t[i + 1] == '"') {
            size_t close = t.find('"', i + 2);
            return close == std::string_view::npos ? 0 : close + 1;
        }
        return i + 1;
    case '^': {
        size_t inner = typeLength(t.substr(i + 1), depth + 1);
        return inner ? i + 1 + inner : 0;
    }
    case 'b': {
        size_t j = i + 1;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
            ++j;
        return j > i + 1 ? j : 0;
    }
    case '[': {
        size_t j = i + 1;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
            ++j;
        size_t inner = typeLength(t.substr(j), depth + 1);
        if (!inner || j + inner >= t.size() || t[j + inner] != ']')
            return 0;
        return j + inner + 1;
    }
    case '{':
    case '(': {
        char close = c == '{' ? '}' : ')';
        size_t j = i + 1;
        // The name runs up to '=' or the closing bracket.
        while (j < t.size() && t[j] != '=' && t[j] != close && t[j] != '{' && t[j] != '(')
            ++j;
        if (j >= t.size())
            return 0;
        if (t[j] == '=') {
            ++j;
            while (j < t.size() && t[j] != close) {
                size_t inner = typeLength(t.substr(j), depth + 1);
                if (!inner)
                    return 0;
                j += inner;
            }
        }
        if (j >= t.size() || t[j] != close)
            return 0;
        return j + 1;
    }
    default:
        return 0;
    }
}

std::optional<Layout> layoutImpl(std::string_view t, int depth)
{
    t = stripQualifiers(t);
    if (t.empty() || depth > 64)
        return std::nullopt;
    auto scalar = [](Family family, uint32_t size) { return Layout { family, size, size }; };
    switch (t.front()) {
    case 'v':
        return Layout { Family::Void, 0, 1 };
    case 'c':
    case 'C':
    case 'B':
        return scalar(Family::Integer, 1);
    case 's':
    case 'S':
        return scalar(Family::Integer, 2);
    case 'i':
    case 'I':
        return scalar(Family::Integer, 4);
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
        return scalar(Family::Integer, 8);
    case 'f':
        return scalar(Family::Float, 4);
    case 'd':
        return scalar(Family::Float, 8);
    case 'D':
        return scalar(Family::Float, 16);
    case '@':
    case '#':
        return scalar(Family::Object, 8);
    case ':':
        return scalar(Family::Selector, 8);
    case '*':
        return scalar(Family::CString, 8);
    case '^':
    case '?':
        return scalar(Family::Pointer, 8);
    case '[': {
        size_t j = 1;
        uint64_t count = 0;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) {
            count = count * 10 + static_cast<uint64_t>(t[j] - '0');
            if (count > (1u << 20))
                return std::nullopt;
            ++j;
        }
        auto inner = layoutImpl(t.substr(j, t.size() - j - 1), depth + 1);
        if (!inner)
            return std::nullopt;
        return Layout { Family::Struct, static_cast<uint32_t>(inner->size * count), inner->align };
    }
    case '{':
    case '(': {
        char close = t.front() == '{' ? '}' : ')';
        size_t eq = t.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string_view fields = t.substr(eq + 1);
        if (fields.empty() || fields.back() != close)
            return std::nullopt;
        fields.remove_suffix(1);
        uint32_t size = 0, align = 1, largest = 0;
        while (!fields.empty()) {
            size_t length = typeLength(fields);
            if (!length)
                return std::nullopt;
            auto field = layoutImpl(fields.substr(0, length), depth + 1);
            if (!field)
                return std::nullopt;
            fields.remove_prefix(length);
            align = std::max(align, field->align);
            if (close == ')') {
                largest = std::max(largest, field->size);
            } else {
                size = (size + field->align - 1) / field->align * field->align + field->size;
            }
        }
        if (close == ')')
            size = largest;
        size = (size + align - 1) / align * align;
        return Layout { Family::Struct, size, align };
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::string_view nextType(std::string_view& types)
{
    size_t length = typeLength(types);
    if (!length)
        return {};
    std::string_view type = types.substr(0, length);
    types.remove_prefix(length);
    // Skip the frame offsets some encodings carry ("i24@0:8").
    while (
        !types.empty() && (std::isdigit(static_cast<unsigned char>(types.front())) || types.front() == '-'))
        types.remove_prefix(1);
    return type;
}

std::optional<Layout> layoutOf(std::string_view type)
{
    if (typeLength(type) != type.size())
        return std::nullopt;
    return layoutImpl(type, 0);
}

bool splitMethodTypes(
    std::string_view types, std::string_view& returnType, std::vector<std::string_view>& argTypes)
{
    argTypes.clear();
    returnType = nextType(types);
    if (returnType.empty())
        return false;
    while (!types.empty()) {
        std::string_view arg = nextType(types);
        if (arg.empty())
            return false;
        argTypes.push_back(arg);
    }
    return true;
}

std::string_view className(std::string_view type)
{
    type = stripQualifiers(type);
    if (type.size() < 4 || type[0] != '@' || type[1] != '"' || type.back() != '"')
        return {};
    return type.substr(2, type.size() - 3);
}

} // namespace rt::encoding

namespace rt {

bool slotCompatible(std::string_view callerType, std::string_view calleeType)
{
    auto caller = encoding::layoutOf(callerType);
    auto callee = encoding::layoutOf(calleeType);
    if (!caller || !callee)
        return false;
    if (caller->family != callee->family || caller->size != callee->size)
        return false;
    // Two structures fit only when they are the same structure.
    if (caller->family == encoding::Family::Struct)
        return encoding::stripQualifiers(callerType) == encoding::stripQualifiers(calleeType);
    return true;
}

} // namespace rt

namespace rt::detail {

CallerTypes::CallerTypes(std::string ret, std::vector<std::string> args)
    : returnType { std::move(ret) }
    , argumentTypes { std::move(args) }
{
    returnLayout = encoding::layoutOf(returnType).value_or(encoding::Layout {});
    for (auto& type : argumentTypes)
        argumentLayouts.push_back(encoding::layoutOf(type).value_or(encoding::Layout {}));
}

bool slotFits(const encoding::Layout& caller, const std::string& callerText, const encoding::Layout& callee,
    const std::string& calleeText)
{
    if (caller.family != callee.family || caller.size != callee.size
        || caller.family == encoding::Family::Unknown)
        return false;
    // Two structures fit only when they are the same structure.
    return caller.family != encoding::Family::Struct || slotCompatible(callerText, calleeText);
}

} // namespace rt::detail
