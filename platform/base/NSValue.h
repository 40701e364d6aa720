// Boxes for values that are not objects: any structure, pointer or scalar, kept as a copy of its
// bytes together with its type encoding. Two boxes are equal when both encoding and bytes are.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Not final: the platform's numbers are values too, and classes may extend the box.
class NSValue : public rt::Object {
    RT_CLASS(NSValue, rt::Object)
public:
    NSValue() = default;

    // A box holding a copy of one value of `encoding` read from `bytes` (the size the encoding lays
    // out); nothing for a malformed or void encoding.
    static rt::Ref<NSValue> valueWithBytes(const void* bytes, std::string_view encoding);
    // A box of any value whose type has an encoding (structures that opt in, scalars, pointers).
    template <class T>
    requires std::is_trivially_copyable_v<T>
    static rt::Ref<NSValue> valueWith(const T& value)
    {
        return valueWithBytes(&value, rt::Encode<T>::text());
    }
    static rt::Ref<NSValue> valueWithCGPoint(CGPoint point) { return valueWith(point); }
    static rt::Ref<NSValue> valueWithCGSize(CGSize size) { return valueWith(size); }
    static rt::Ref<NSValue> valueWithCGRect(CGRect rect) { return valueWith(rect); }
    static rt::Ref<NSValue> valueWithRange(NSRange range) { return valueWith(range); }
    static rt::Ref<NSValue> valueWithUIEdgeInsets(UIEdgeInsets insets) { return valueWith(insets); }
    static rt::Ref<NSValue> valueWithCGAffineTransform(CGAffineTransform t) { return valueWith(t); }
    static rt::Ref<NSValue> valueWithUIOffset(UIOffset offset) { return valueWith(offset); }
    // A box of the address itself with the encoding "^v"; nothing keeps the pointee alive.
    static rt::Ref<NSValue> valueWithPointer(const void* pointer);

    // The encoding text of the boxed value.
    virtual const char* objCType() const { return m_encoding.c_str(); }
    const std::string& encoding() const { return m_encoding; }
    std::span<const std::byte> bytes() const { return m_bytes; }

    // Copies the boxed bytes into `out`; false, and nothing written, when the sizes differ.
    bool getValue(std::span<std::byte> out) const;
    // The platform's getValue:, which trusts the caller's buffer to hold the whole box.
    void getValueUnchecked(void* out) const;

    // The boxed value when its encoding is exactly T's, else nothing.
    template <class T>
    requires std::is_trivially_copyable_v<T> std::optional<T> valueAs()
    const
    {
        T value {};
        if (m_encoding != rt::Encode<T>::text() || !getValue(std::as_writable_bytes(std::span(&value, 1))))
            return std::nullopt;
        return value;
    }
    // Each answers the zero value when the box holds another type.
    CGPoint CGPointValue() const { return valueAs<CGPoint>().value_or(CGPoint {}); }
    CGSize CGSizeValue() const { return valueAs<CGSize>().value_or(CGSize {}); }
    CGRect CGRectValue() const { return valueAs<CGRect>().value_or(CGRect {}); }
    NSRange rangeValue() const { return valueAs<NSRange>().value_or(NSRange {}); }
    UIEdgeInsets UIEdgeInsetsValue() const { return valueAs<UIEdgeInsets>().value_or(UIEdgeInsets {}); }
    CGAffineTransform CGAffineTransformValue() const
    {
        return valueAs<CGAffineTransform>().value_or(CGAffineTransform {});
    }
    UIOffset UIOffsetValue() const { return valueAs<UIOffset>().value_or(UIOffset {}); }
    // The boxed address for a pointer or C-string encoding, else nothing.
    void* pointerValue() const;

    bool isEqualToValue(const NSValue* other) const;
    size_t hash() const override;
    bool isEqual(const rt::Object* other) const override;
    // "NSRect: {{0, 0}, {10, 20}}", "NSPoint: {1, 2}", "NSRange: {3, 4}" ...; other encodings
    // print their bytes in hex groups of four ("<34120000 00000000>").
    std::string describe() const override;

private:
    std::string m_encoding;
    std::vector<std::byte> m_bytes;
};
