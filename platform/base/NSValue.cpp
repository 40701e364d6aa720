#include "platform/base/NSValue.h"

#include "platform/runtime/Exception.h"

#include <cstdio>
#include <cstring>

rt::Ref<NSValue> NSValue::valueWithBytes(const void* bytes, std::string_view encoding)
{
    auto layout = rt::encoding::layoutOf(encoding);
    if (!bytes || !layout || layout->family == rt::encoding::Family::Void)
        return nullptr;
    auto value = rt::make<NSValue>();
    value->m_encoding = std::string(encoding);
    const auto* first = static_cast<const std::byte*>(bytes);
    value->m_bytes.assign(first, first + layout->size);
    return value;
}

rt::Ref<NSValue> NSValue::valueWithPointer(const void* pointer)
{
    void* address = const_cast<void*>(pointer);
    return valueWithBytes(&address, "^v");
}

bool NSValue::getValue(std::span<std::byte> out) const
{
    if (out.size() != m_bytes.size())
        return false;
    if (!m_bytes.empty())
        std::memcpy(out.data(), m_bytes.data(), m_bytes.size());
    return true;
}

void NSValue::getValueUnchecked(void* out) const
{
    if (out && !m_bytes.empty())
        std::memcpy(out, m_bytes.data(), m_bytes.size());
}

void* NSValue::pointerValue() const
{
    auto layout = rt::encoding::layoutOf(m_encoding);
    if (!layout
        || (layout->family != rt::encoding::Family::Pointer
            && layout->family != rt::encoding::Family::CString)
        || m_bytes.size() != sizeof(void*))
        return nullptr;
    void* pointer = nullptr;
    std::memcpy(&pointer, m_bytes.data(), sizeof pointer);
    return pointer;
}

bool NSValue::isEqualToValue(const NSValue* other) const
{
    return other && (other == this || (other->m_encoding == m_encoding && other->m_bytes == m_bytes));
}

size_t NSValue::hash() const
{
    // FNV-1a over the bytes; equal boxes have equal bytes, so they hash alike.
    uint64_t h = 1469598103934665603ULL;
    for (std::byte b : m_bytes) {
        h ^= static_cast<uint64_t>(b);
        h *= 1099511628211ULL;
    }
    return static_cast<size_t>(h);
}

bool NSValue::isEqual(const rt::Object* other) const
{
    return isEqualToValue(dynamic_cast<const NSValue*>(other));
}

std::string NSValue::describe() const
{
    if (auto rect = valueAs<CGRect>())
        return "NSRect: " + NSStringFromCGRect(*rect);
    if (auto point = valueAs<CGPoint>())
        return "NSPoint: " + NSStringFromCGPoint(*point);
    if (auto size = valueAs<CGSize>())
        return "NSSize: " + NSStringFromCGSize(*size);
    if (auto range = valueAs<NSRange>())
        return "NSRange: " + NSStringFromRange(*range);
    if (auto insets = valueAs<UIEdgeInsets>())
        return "UIEdgeInsets: " + NSStringFromUIEdgeInsets(*insets);
    if (auto t = valueAs<CGAffineTransform>()) {
        return "CGAffineTransform: {{" + geometryNumberText(t->a) + ", " + geometryNumberText(t->b) + ", "
            + geometryNumberText(t->c) + ", " + geometryNumberText(t->d) + "}, {" + geometryNumberText(t->tx)
            + ", " + geometryNumberText(t->ty) + "}}";
    }
    if (auto offset = valueAs<UIOffset>())
        return "UIOffset: " + NSStringFromUIOffset(*offset);
    std::string out = "<";
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        if (i && i % 4 == 0)
            out += ' ';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(m_bytes[i]));
        out += hex;
    }
    return out + ">";
}

namespace {
rt::Ref<NSValue> boxBytes(void* bytes, const char* encoding)
{
    return encoding ? NSValue::valueWithBytes(bytes, encoding) : nullptr;
}
void getValueSized(NSValue* self, void* out, unsigned long long size)
{
    // The platform raises when the caller's size does not match the box.
    if (!out || !self->getValue(std::span(static_cast<std::byte*>(out), size))) {
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[NSValue getValue:size:]: size " + std::to_string(size) + " does not match the value's size "
                + std::to_string(self->bytes().size()));
    }
}
} // namespace

RT_IMPLEMENT(NSValue)
{
    cls.classMethod<&NSValue::valueWithCGPoint>("valueWithCGPoint:");
    cls.classMethod<&NSValue::valueWithCGSize>("valueWithCGSize:");
    cls.classMethod<&NSValue::valueWithCGRect>("valueWithCGRect:");
    cls.classMethod<&NSValue::valueWithRange>("valueWithRange:");
    cls.classMethod<&NSValue::valueWithUIEdgeInsets>("valueWithUIEdgeInsets:");
    cls.classMethod<&NSValue::valueWithCGAffineTransform>("valueWithCGAffineTransform:");
    cls.classMethod<&NSValue::valueWithUIOffset>("valueWithUIOffset:");
    cls.classMethod<&NSValue::valueWithPointer>("valueWithPointer:");
    cls.classMethod<&boxBytes>("valueWithBytes:objCType:");

    cls.method<&NSValue::CGPointValue>("CGPointValue");
    cls.method<&NSValue::CGSizeValue>("CGSizeValue");
    cls.method<&NSValue::CGRectValue>("CGRectValue");
    cls.method<&NSValue::rangeValue>("rangeValue");
    cls.method<&NSValue::UIEdgeInsetsValue>("UIEdgeInsetsValue");
    cls.method<&NSValue::CGAffineTransformValue>("CGAffineTransformValue");
    cls.method<&NSValue::UIOffsetValue>("UIOffsetValue");
    cls.method<&NSValue::pointerValue>("pointerValue");
    cls.method<&NSValue::objCType>("objCType")
        .method<&NSValue::getValueUnchecked>("getValue:")
        .method<&getValueSized>("getValue:size:")
        .method<&NSValue::isEqualToValue>("isEqualToValue:");
}
