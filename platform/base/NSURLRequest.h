// A request for a URL as the platform describes one: the URL, the URL of the top-level document it
// belongs to, the HTTP method, header fields, body and timeout. Requests are values: two requests
// with the same parts are equal. The mutable form is what loaders fill in before handing a request
// to a delegate.
#pragma once

#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NSData;
class NSDictionary;
class NSString;
class NSURL;

// Errors of URL loading, in the platform's domain with the platform's codes.
inline constexpr std::string_view NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr std::string_view NSURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr std::string_view NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";
enum : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorFileDoesNotExist = -1100,
    NSURLErrorFileIsDirectory = -1101,
    NSURLErrorNoPermissionsToReadFile = -1102,
    NSURLErrorSecureConnectionFailed = -1200,
};

class NSURLRequest : public rt::Object {
    RT_CLASS(NSURLRequest, rt::Object)
public:
    // The platform's default timeout, in seconds.
    static constexpr double kDefaultTimeoutInterval = 60;

    NSURLRequest() = default;
    explicit NSURLRequest(rt::Ref<NSURL> url);

    // A GET request for `url` with no header fields.
    static rt::Ref<NSURLRequest> requestWithURL(rt::Ref<NSURL> url);

    const rt::Ref<NSURL>& URL() const { return m_url; }
    const rt::Ref<NSURL>& mainDocumentURL() const { return m_mainDocumentURL; }
    // "GET" unless set otherwise.
    const std::string& method() const { return m_method; }
    rt::Ref<NSString> HTTPMethod() const;
    // Nothing when the request carries no header fields, as on the platform.
    rt::Ref<NSDictionary> allHTTPHeaderFields() const;
    // Header names compare without regard to case.
    rt::Ref<NSString> valueForHTTPHeaderField(const NSString* field) const;
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return m_headers; }
    const rt::Ref<NSData>& HTTPBody() const { return m_body; }
    double timeoutInterval() const { return m_timeout; }

    rt::Ref<NSURLRequest> copy() const;
    rt::Ref<class NSMutableURLRequest> mutableCopy() const;

    size_t hash() const override;
    bool isEqual(const rt::Object* other) const override;
    // "<NSURLRequest: 0x…> { URL: https://… }"
    std::string describe() const override;

protected:
    rt::Ref<NSURL> m_url;
    rt::Ref<NSURL> m_mainDocumentURL;
    std::string m_method { "GET" };
    std::vector<std::pair<std::string, std::string>> m_headers;
    rt::Ref<NSData> m_body;
    double m_timeout { kDefaultTimeoutInterval };
};

class NSMutableURLRequest final : public NSURLRequest {
    RT_CLASS(NSMutableURLRequest, NSURLRequest)
public:
    using NSURLRequest::NSURLRequest;

    static rt::Ref<NSMutableURLRequest> requestWithURL(rt::Ref<NSURL> url);

    void setURL(rt::Ref<NSURL> url) { m_url = std::move(url); }
    void setMainDocumentURL(rt::Ref<NSURL> url) { m_mainDocumentURL = std::move(url); }
    // Nothing or an empty text restores "GET"; methods are kept in upper case.
    void setHTTPMethod(const NSString* method);
    // Replaces the field of that name (any case); nothing removes it. A name or value that could
    // split the header block (line breaks, NUL, a colon in the name) is refused and changes nothing.
    void setValueForHTTPHeaderField(const NSString* value, const NSString* field);
    // Adds to an existing field as "old,new"; the same refusals as setValueForHTTPHeaderField.
    void addValueForHTTPHeaderField(const NSString* value, const NSString* field);
    // Replaces every field with the text entries of `fields`.
    void setAllHTTPHeaderFields(const NSDictionary* fields);
    void setHTTPBody(rt::Ref<NSData> body);
    // A non-positive or non-finite interval restores the default.
    void setTimeoutInterval(double seconds);

private:
    enum class Merge : uint8_t { Replace, Append };
    void storeField(const NSString* value, const NSString* field, Merge merge);
};
