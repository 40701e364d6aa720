// Text with attributes: UTF-16 text (indices and ranges count UTF-16 units, as the platform's
// strings do) divided into runs, each with a dictionary of attributes (names to values). Adjacent
// runs with equal attributes are one run. Indices and ranges beyond the text raise
// "NSRangeException", as on the platform; edits may split surrogate pairs here (editing views keep
// to clusters themselves).
//
// What the attributes mean to drawing (font, colours, paragraph style, kern, underline, shadow) is
// in platform/coregraphics/NSStringDrawing.h.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class NSCoder;
class NSDictionary;
class NSString;

inline constexpr const char* kNSRangeException = "NSRangeException";

class NSAttributedString : public rt::Object {
    RT_CLASS(NSAttributedString, rt::Object)
public:
    struct Run final {
        size_t length { 0 };
        // Never nothing (an empty dictionary for plain text).
        rt::Ref<NSDictionary> attributes;
    };

    NSAttributedString() = default;
    NSAttributedString(std::u16string text, rt::Ref<NSDictionary> attributes);
    static rt::Ref<NSAttributedString> attributedString(
        std::string_view utf8, rt::Ref<NSDictionary> attributes = nullptr);
    static rt::Ref<NSAttributedString> attributedStringUTF16(
        std::u16string text, rt::Ref<NSDictionary> attributes = nullptr);

    // The platform's initialisers (the receiver made by alloc): answer the receiver.
    rt::Ref<NSAttributedString> initWithString(const rt::Ref<NSString>& text);
    rt::Ref<NSAttributedString> initWithStringAttributes(
        const rt::Ref<NSString>& text, const rt::Ref<NSDictionary>& attributes);
    rt::Ref<NSAttributedString> initWithAttributedString(const rt::Ref<NSAttributedString>& other);

    rt::Ref<NSString> string() const;
    const std::u16string& text() const { return m_text; }
    size_t length() const { return m_text.size(); }
    const std::vector<Run>& runs() const { return m_runs; }

    // The attributes at `index` and, when asked, the whole run's range.
    rt::Ref<NSDictionary> attributesAtIndex(size_t index, NSRange* effectiveRange = nullptr) const;
    rt::Id attributeAtIndex(std::string_view name, size_t index, NSRange* effectiveRange = nullptr) const;
    rt::Ref<NSAttributedString> attributedSubstringFromRange(NSRange range) const;
    // Calls `visit` for each run's part inside `range`, in order.
    void enumerateAttributesInRange(
        NSRange range, const std::function<void(NSRange, const NSDictionary&)>& visit) const;

    bool isEqualToAttributedString(const rt::Ref<NSAttributedString>& other) const;
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    // The text with each run's attributes after it, as the platform prints.
    std::string describe() const override;

    rt::Ref<NSAttributedString> copy() const;
    rt::Ref<class NSMutableAttributedString> mutableCopy() const;

    // Keyed coding: the text under "NSString", the runs' attribute dictionaries under
    // "NSAttributes" and their lengths (numbers) under "NSAttributeInfo". The attribute values code
    // themselves (fonts, colours and paragraph styles do; an attribute that cannot fails the
    // archive). Reading answers nothing unless the run lengths are positive and cover the text
    // exactly; attributes whose names are no texts are dropped.
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

protected:
    // Raises NSRangeException unless the range lies inside the text.
    void checkRange(NSRange range, const char* method) const;
    // Runs covering [location, location + length) are split at both ends; answers the index of the
    // first run inside.
    size_t splitAt(size_t location);
    void coalesce();

    std::u16string m_text;
    std::vector<Run> m_runs;
};

class NSMutableAttributedString final : public NSAttributedString {
    RT_CLASS(NSMutableAttributedString, NSAttributedString)
public:
    using NSAttributedString::NSAttributedString;

    // The new text takes the attributes of the first replaced character (else of the one before).
    void replaceCharactersInRangeWithString(NSRange range, const rt::Ref<NSString>& text);
    void replaceCharactersInRangeWithText(NSRange range, std::u16string_view text);
    void replaceCharactersInRangeWithAttributedString(NSRange range, const rt::Ref<NSAttributedString>& text);
    void deleteCharactersInRange(NSRange range);
    void insertAttributedStringAtIndex(const rt::Ref<NSAttributedString>& text, size_t index);
    void appendAttributedString(const rt::Ref<NSAttributedString>& text);
    void setAttributedString(const rt::Ref<NSAttributedString>& text);

    void setAttributes(const rt::Ref<NSDictionary>& attributes, NSRange range);
    void addAttribute(const rt::Ref<NSString>& name, const rt::Id& value, NSRange range);
    void addAttributes(const rt::Ref<NSDictionary>& attributes, NSRange range);
    void removeAttribute(const rt::Ref<NSString>& name, NSRange range);

private:
    void changeAttributes(
        NSRange range, const std::function<rt::Ref<NSDictionary>(const NSDictionary&)>& change);
};
