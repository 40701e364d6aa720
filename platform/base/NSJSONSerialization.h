// JSON text to runtime values and back, with the platform's options and limits.
//
// Reading: the input is UTF-8 (a UTF-8 byte-order mark is skipped); UTF-16 and UTF-32 are recognised
// by their byte-order mark or, without one, by the zero bytes among the first four. Objects become
// dictionaries (a repeated key keeps its first place and its last value), arrays become arrays,
// strings become UTF-16 texts, null becomes NSNull, true and false become boolean numbers. A number
// without fraction or exponent becomes a "q" number when it fits a signed 64-bit integer, else a
// "Q" number when it fits an unsigned one, else a "d" number; every other number becomes a "d"
// number, correctly rounded. "-0" becomes the double -0 so that its sign survives. A number beyond
// the double range is refused rather than read as an infinity, because the writer could not write
// it back. A \u escape of a lone surrogate is refused, as the platform refuses invalid escapes, so
// every text read is well-formed UTF-16. Nesting deeper than kMaxDepth is refused; the reader keeps
// its own stack, so no input can exhaust the thread's stack.
//
// Writing: compact by default; numbers in their shortest round-trip form, with the same notation
// as NSNumber's stringValue (3.0 as 3, 1e100 as 1e+100, -0.0 as -0); "/" is escaped as "\/" unless
// asked not to; control characters are escaped; everything else is written as UTF-8, a lone
// surrogate as U+FFFD. Nesting deeper than kMaxDepth is refused, which also turns a container that
// holds itself into an error instead of endless output.
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class NSData;
class NSError;

// The reading options, with the platform's values (callers pass 4 for fragments).
enum class NSJSONReadingOptions : unsigned long {
    None = 0,
    MutableContainers = 1 << 0,
    MutableLeaves = 1 << 1,
    FragmentsAllowed = 1 << 2,
};

// The writing options, with the platform's values (callers pass 2 for sorted keys).
enum class NSJSONWritingOptions : unsigned long {
    None = 0,
    PrettyPrinted = 1 << 0,
    SortedKeys = 1 << 1,
    FragmentsAllowed = 1 << 2,
    WithoutEscapingSlashes = 1 << 3,
};

// Combines two option sets.
constexpr NSJSONReadingOptions operator|(NSJSONReadingOptions a, NSJSONReadingOptions b)
{
    return static_cast<NSJSONReadingOptions>(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}
// Combines two option sets.
constexpr NSJSONWritingOptions operator|(NSJSONWritingOptions a, NSJSONWritingOptions b)
{
    return static_cast<NSJSONWritingOptions>(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}
// Whether `set` holds every bit of `option`.
constexpr bool hasOption(NSJSONReadingOptions set, NSJSONReadingOptions option)
{
    return (static_cast<unsigned long>(set) & static_cast<unsigned long>(option))
        == static_cast<unsigned long>(option);
}
// Whether `set` holds every bit of `option`.
constexpr bool hasOption(NSJSONWritingOptions set, NSJSONWritingOptions option)
{
    return (static_cast<unsigned long>(set) & static_cast<unsigned long>(option))
        == static_cast<unsigned long>(option);
}

// Why a read or a write failed. `message` is the debug description ("Garbage at end around line 1,
// column 3."); `offset` is the byte offset in the given data where reading stopped (0 for writing);
// `line` counts from 1 and `column` from 0 in characters (both 0 for writing).
struct JSONError {
    int code { 0 };
    std::string message;
    size_t offset { 0 };
    size_t line { 0 };
    size_t column { 0 };
};

class NSJSONSerialization final : public rt::Object {
    RT_CLASS(NSJSONSerialization, rt::Object)
public:
    // The platform's code for unreadable JSON (NSPropertyListReadCorruptError).
    static constexpr int kReadCorruptErrorCode = 3840;
    // The code for a value the writer cannot write (NSPropertyListWriteInvalidError).
    static constexpr int kWriteInvalidErrorCode = 3851;
    // The deepest nesting of arrays and dictionaries that is read or written.
    static constexpr size_t kMaxDepth = 512;

    // The value the JSON text in `data` stands for, or why it is not JSON.
    static ErrorOr<rt::Id, JSONError> JSONObjectWithData(
        std::span<const uint8_t> data, NSJSONReadingOptions options = NSJSONReadingOptions::None);
    // As above for text already in memory as UTF-8 (or UTF-16/32 bytes).
    static ErrorOr<rt::Id, JSONError> JSONObjectWithData(
        std::string_view data, NSJSONReadingOptions options = NSJSONReadingOptions::None);

    // As above for UTF-8 text taken as it stands: no byte-order mark or wider encoding is looked
    // for, so a part cut out of a larger UTF-8 document reads as it would inside it.
    static ErrorOr<rt::Id, JSONError> JSONObjectWithUTF8(
        std::string_view text, NSJSONReadingOptions options = NSJSONReadingOptions::None);

    // The UTF-8 JSON text of `object`, or why it cannot be written.
    static ErrorOr<std::string, JSONError> dataWithJSONObject(
        const rt::Object* object, NSJSONWritingOptions options = NSJSONWritingOptions::None);

    // The platform's form of reading: the value, or nothing and the NSCocoaErrorDomain error.
    static rt::Id JSONObjectWithData(
        const NSData* data, NSJSONReadingOptions options, rt::Ref<NSError>* error);
    // The platform's form of writing: the UTF-8 bytes, or nothing and the NSCocoaErrorDomain error.
    static rt::Ref<NSData> dataWithJSONObject(
        const rt::Object* object, NSJSONWritingOptions options, rt::Ref<NSError>* error);
    // The NSCocoaErrorDomain error for `error`: its code, NSDebugDescription = the message and, for
    // reading, NSJSONSerializationErrorIndex = the offset.
    static rt::Ref<NSError> errorFromJSONError(const JSONError& error);

    // True for an array or dictionary that holds only texts, finite numbers, booleans, null,
    // arrays and dictionaries with text keys, nested no deeper than kMaxDepth.
    static bool isValidJSONObject(const rt::Object* object);
};
