// The engine's HTTP connection over libcurl. One connection runs one request at a time: set the
// method, URL, credentials, time-out, body and header fields, then `start`. Its delegate (held
// weakly; a subclass may be its own) hears, on the network thread and in this order:
//
//     netConnection:didReceiveResponse:   once, when the final response's headers are in
//     netConnection:didReceiveData:       for each chunk of the body (zero or more times)
//     netConnectionFinished:              the body is complete (HTTP error statuses included)
//     netConnection:didFailWithError:     instead of finishing: an NSURLErrorDomain error
//
// Chunks of the body are gathered before they are handed over: a chunk is delivered once it is
// at least as large as everything delivered before it (and at least 64 KiB), or once its first
// byte has waited 10 ms plus 20 ms per MiB delivered before, or when the body ends. A fast
// transfer so makes few, growing chunks, while a slow one still reports promptly.
//
// `reset` aborts the request: once it returns, no message of that request arrives any more (a
// message running on another thread is waited for; called from inside a delegate message, nothing
// follows that message).
//
// The time-out is an idle time: the request fails with -1001 when nothing was sent or received for
// that long. Redirects are followed (at most 16, http and https only) without being reported;
// only http and https URLs load. Credentials are sent as HTTP basic authentication. Cookies come
// from and go to the shared NSHTTPCookieStorage. Loopback never goes through a proxy.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <mutex>

// The final response of a request, as a connection's delegate receives it.
class PTNetResponse final : public rt::Object {
    RT_CLASS(PTNetResponse, rt::Object)
public:
    PTNetResponse() = default;

    long statusCode() const { return m_statusCode; }
    // The announced length of the body (Content-Length), -1 when none was announced.
    long long expectedContentLength() const { return m_expectedContentLength; }
    // The charset of the Content-Type, lower-cased, or nothing.
    const rt::Ref<NSString>& textEncodingName() const { return m_textEncodingName; }
    // The media type of the Content-Type, lower-cased, or nothing.
    const rt::Ref<NSString>& MIMEType() const { return m_mimeType; }
    // Header names as the server wrote them; repeated fields joined with ", ".
    const rt::Ref<NSDictionary>& allHeaderFields() const { return m_headers; }
    // The URL that answered (after redirects).
    const rt::Ref<NSString>& URL() const { return m_url; }

    // The platform's short lower-case text for an HTTP status code ("not found" for 404).
    static rt::Ref<NSString> localizedStringForStatusCode(long statusCode);

    long m_statusCode { 0 };
    long long m_expectedContentLength { -1 };
    rt::Ref<NSString> m_textEncodingName;
    rt::Ref<NSString> m_mimeType;
    rt::Ref<NSDictionary> m_headers;
    rt::Ref<NSString> m_url;
};

class PTNetConnection : public rt::Object {
    RT_CLASS(PTNetConnection, rt::Object)
public:
    // The idle time-out used when none (or no positive one) was set, in seconds.
    static constexpr double kDefaultTimeout = 60;

    PTNetConnection() = default;
    ~PTNetConnection() override;

    rt::Ref<rt::Object> delegate() const { return m_delegate.lock(); }
    void setDelegate(rt::Object* delegate) { m_delegate = rt::Id(delegate); }

    const rt::Ref<NSString>& method() const { return m_method; }
    // Nothing means "GET"; the method is sent in upper case.
    void setMethod(rt::Ref<NSString> method) { m_method = std::move(method); }
    const rt::Ref<NSString>& URL() const { return m_url; }
    void setURL(rt::Ref<NSString> url) { m_url = std::move(url); }
    const rt::Ref<NSString>& user() const { return m_user; }
    void setUser(rt::Ref<NSString> user) { m_user = std::move(user); }
    const rt::Ref<NSString>& password() const { return m_password; }
    void setPassword(rt::Ref<NSString> password) { m_password = std::move(password); }
    // Seconds of idleness before the request fails.
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    // The caller's TLS flag, kept for it; peers are verified whatever it says, since nothing here
    // could tell a test certificate from an attacker's.
    bool eSslActive() const { return m_sslActive; }
    void setESslActive(bool active) { m_sslActive = active; }
    // Sent with any method but GET and HEAD.
    const rt::Ref<NSData>& body() const { return m_body; }
    void setBody(rt::Ref<NSData> body) { m_body = std::move(body); }
    // Text (or number) values by text name; fields that could split the header block are dropped.
    const rt::Ref<NSDictionary>& headerFields() const { return m_headers; }
    void setHeaderFields(rt::Ref<NSDictionary> headers) { m_headers = std::move(headers); }

    // Begins the request (a running one is reset first).
    virtual void start();
    // Aborts the running request; see the header comment for what it guarantees.
    virtual void reset();
    // Whether a request was started and has not ended or been reset.
    bool isRunning() const;

    struct Transfer;

private:
    friend struct Transfer;
    void transferEnded(const Transfer*);

    rt::Weak<rt::Object> m_delegate;
    rt::Ref<NSString> m_method;
    rt::Ref<NSString> m_url;
    rt::Ref<NSString> m_user;
    rt::Ref<NSString> m_password;
    double m_timeout { kDefaultTimeout };
    bool m_sslActive { true };
    rt::Ref<NSData> m_body;
    rt::Ref<NSDictionary> m_headers;

    mutable std::mutex m_lock;
    std::shared_ptr<Transfer> m_transfer;
};
