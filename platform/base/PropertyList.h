// Property lists: texts, numbers (integer and real), booleans, dates, data, arrays and dictionaries
// with text keys, read from and written to the platform's XML form (its DOCTYPE header, tab
// indentation, keys sorted) and its binary form ("bplist00"). Reading never trusts the input:
// every offset, count and reference is checked, nesting is limited, and anything malformed answers
// an NSCocoaErrorDomain 3840 error whose NSDebugDescription says what and where.
//
// A binary list's keyed-archive references (UIDs) read as dictionaries {"CF$UID" = n}, the form
// XML lists give them, and are written back as UIDs; sets read as arrays.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <span>

class NSData;
class NSError;

enum NSPropertyListFormat : unsigned long {
    NSPropertyListOpenStepFormat = 1,
    NSPropertyListXMLFormat_v1_0 = 100,
    NSPropertyListBinaryFormat_v1_0 = 200,
};

enum NSPropertyListMutabilityOptions : unsigned long {
    NSPropertyListImmutable = 0,
    NSPropertyListMutableContainers = 1,
    NSPropertyListMutableContainersAndLeaves = 2,
};

class NSPropertyListSerialization final : public rt::Object {
    RT_CLASS(NSPropertyListSerialization, rt::Object)
public:
    // The deepest nesting of arrays and dictionaries read or written.
    static constexpr unsigned kMaxDepth = 512;

    // The encoded list, or nothing (and a 3851 error) when `plist` holds anything a property list
    // cannot, or the format is not XML or binary.
    static rt::Ref<NSData> dataWithPropertyList(
        const rt::Object* plist, NSPropertyListFormat format, rt::Ref<NSError>* error = nullptr);
    // The list the bytes encode (binary or XML, detected), or nothing and a 3840 error.
    static rt::Id propertyListWithData(const NSData* data, NSPropertyListMutabilityOptions options,
        NSPropertyListFormat* format = nullptr, rt::Ref<NSError>* error = nullptr);
    static rt::Id propertyListWithBytes(std::span<const uint8_t> bytes,
        NSPropertyListMutabilityOptions options, NSPropertyListFormat* format = nullptr,
        rt::Ref<NSError>* error = nullptr);
    // True when `plist` could be written in `format`.
    static bool propertyListIsValidForFormat(const rt::Object* plist, NSPropertyListFormat format);
};

namespace plist {

// A deep copy of a valid property list whose containers (and, when asked, texts and data) are
// mutable or immutable as the option says; nothing for anything that is not a property list.
rt::Id deepCopy(const rt::Object* plist, NSPropertyListMutabilityOptions options);

} // namespace plist
