// Errors as values: a domain, a code and a user-info dictionary, with the platform's generic text
// when the user info carries no description of its own. File operations make their errors here so
// every caller sees the same Cocoa codes for the same errno.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <string>
#include <string_view>

class NSDictionary;
class NSString;

inline constexpr std::string_view NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::string_view NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

inline constexpr std::string_view NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr std::string_view NSFilePathErrorKey = "NSFilePath";
inline constexpr std::string_view NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr std::string_view NSDebugDescriptionErrorKey = "NSDebugDescription";

// The platform's codes in NSCocoaErrorDomain.
enum : long {
    NSFileNoSuchFileError = 4,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadNoSuchFileError = 260,
    NSFileReadTooLargeError = 263,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteFileExistsError = 516,
    NSFileWriteOutOfSpaceError = 640,
    NSPropertyListReadCorruptError = 3840,
    NSPropertyListWriteInvalidError = 3851,
};

// Which side of a file operation failed: the same errno maps to different codes for each.
enum class FileAccess : uint8_t { Read, Write };

class NSError final : public rt::Object {
    RT_CLASS(NSError, rt::Object)
public:
    NSError() = default;
    NSError(const rt::Ref<NSString>& domain, long code, const rt::Ref<NSDictionary>& userInfo);

    // A nothing user info becomes the empty dictionary.
    static rt::Ref<NSError> errorWithDomain(
        const rt::Ref<NSString>& domain, long code, const rt::Ref<NSDictionary>& userInfo);
    static rt::Ref<NSError> error(
        std::string_view domain, long code, const rt::Ref<NSDictionary>& userInfo = nullptr);
    // An NSPOSIXErrorDomain error for an errno value.
    static rt::Ref<NSError> posixError(int errnoValue);
    // An NSCocoaErrorDomain error for a failed file operation on `path`: the Cocoa code for the
    // errno, NSFilePathErrorKey and an NSUnderlyingErrorKey POSIX error.
    static rt::Ref<NSError> fileError(int errnoValue, FileAccess, std::string_view path);
    // The Cocoa code a failed file operation reports for an errno value.
    static long cocoaCodeForErrno(int errnoValue, FileAccess);

    rt::Ref<NSString> domain() const;
    long code() const { return m_code; }
    rt::Ref<NSDictionary> userInfo() const;
    // userInfo[NSLocalizedDescriptionKey] when it is text; else the errno text for POSIX errors
    // and "The operation couldn’t be completed. (DOMAIN error CODE.)" for any other domain.
    rt::Ref<NSString> localizedDescription() const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    // Error Domain=D Code=N "localized description" UserInfo={key=value, ...}; the user-info part
    // is left out when it is empty, keys print sorted and nested errors print their own description.
    std::string describe() const override;

private:
    rt::Ref<NSString> m_domain;
    long m_code { 0 };
    rt::Ref<NSDictionary> m_userInfo;
};

// Stores `error` through an optional out-parameter, as the platform's NSError** arguments do.
inline void setError(rt::Ref<NSError>* out, rt::Ref<NSError> error)
{
    if (out)
        *out = std::move(error);
}
