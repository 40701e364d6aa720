// Cookies and the shared cookie store. The store lives in memory for the process (the stand-in
// writes no cookie file); HTTP loaders read from it before a request and write back what the
// server set. A cookie is replaced by another with the same name, domain and path, and removed by
// one that has already expired. Thread-safe.
//
// Cookies travel to and from loaders as lines of the Netscape cookie-file format (the form libcurl
// reads and writes): domain, "TRUE"/"FALSE" for subdomains, path, "TRUE"/"FALSE" for secure,
// expiry in seconds since 1970 (0 for a session cookie), name, value, separated by tabs; a domain
// prefixed "#HttpOnly_" marks an HTTP-only cookie.
//
// Pages and responses set cookies with a Set-Cookie text for a URL (RFC 6265: the attributes
// Expires, Max-Age, Domain, Path, Secure and HttpOnly; a Domain that the URL's host is not inside
// refuses the cookie). The cookies of a URL are those whose domain covers its host (exactly, or as
// a subdomain for a domain cookie), whose path covers its path in whole segments, and, when
// secure, whose URL is https.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSHTTPCookie final : public rt::Object {
    RT_CLASS(NSHTTPCookie, rt::Object)
public:
    NSHTTPCookie() = default;

    // The cookie of a Netscape cookie-file line, or nothing for a line that is none.
    static rt::Ref<NSHTTPCookie> cookieWithNetscapeLine(std::string_view line);
    // The cookie a Set-Cookie text sets for `url` (an http or https URL with a host), or nothing
    // when the text sets none there. A Max-Age counts from `now` (seconds since 1970; the clock's
    // time when not given).
    static rt::Ref<NSHTTPCookie> cookieWithSetCookieText(std::string_view text, const NSURL* url);
    static rt::Ref<NSHTTPCookie> cookieWithSetCookieText(std::string_view text, const NSURL* url, double now);
    // The moment (seconds since 1970) of a cookie date text (RFC 6265's lenient form), or nothing.
    static std::optional<double> cookieDate(std::string_view text);
    // The line that cookieWithNetscapeLine reads back.
    std::string netscapeLine() const;

    rt::Ref<NSString> name() const { return nsstr(m_name); }
    rt::Ref<NSString> value() const { return nsstr(m_value); }
    // A leading "." means the cookie also goes to subdomains.
    rt::Ref<NSString> domain() const { return nsstr(m_domain); }
    rt::Ref<NSString> path() const { return nsstr(m_path); }
    bool isSecure() const { return m_secure; }
    bool isHTTPOnly() const { return m_httpOnly; }
    bool isSessionOnly() const { return m_expires == 0; }
    // Seconds since 1970; 0 for a session cookie.
    double expiresDate() const { return m_expires; }
    // Whether another cookie takes this one's place (same name, domain and path).
    bool isSameSlot(const NSHTTPCookie& other) const;

    std::string m_name, m_value, m_domain, m_path { "/" };
    bool m_secure { false };
    bool m_httpOnly { false };
    double m_expires { 0 };
};

class NSHTTPCookieStorage final : public rt::Object {
    RT_CLASS(NSHTTPCookieStorage, rt::Object)
public:
    NSHTTPCookieStorage() = default;

    // The process's store.
    static NSHTTPCookieStorage* sharedHTTPCookieStorage();

    // Every cookie that has not expired, in the order they were first set.
    rt::Ref<NSArray> cookies();
    // Stores a cookie in its slot; an expired one empties the slot instead.
    void setCookie(const NSHTTPCookie* cookie);
    // Removes the cookie in that cookie's slot.
    void deleteCookie(const NSHTTPCookie* cookie);
    // The live cookies of a URL, in the order they were first set.
    std::vector<rt::Ref<NSHTTPCookie>> cookiesForURL(const NSURL* url);
    // Those cookies as a request's Cookie header: "name=value" joined by "; "; empty for none.
    std::string cookieHeaderForURL(const NSURL* url);
    // Every live cookie as Netscape lines, and storing the lines a loader hands back.
    std::vector<std::string> netscapeLines();
    void setCookiesFromNetscapeLines(const std::vector<std::string>& lines);

private:
    struct Held {
        rt::Ref<NSHTTPCookie> cookie;
        unsigned long long order;
    };
    // Visits the live cookies of a URL in the order first set, under the lock.
    template <class Visit> void forEachCookieOfURL(const NSURL* url, Visit visit);

    std::mutex m_lock;
    // By domain without its leading dot, in lower case: a URL's look-up visits its host and the
    // domains above it only.
    std::unordered_map<std::string, std::vector<Held>> m_byDomain;
    unsigned long long m_nextOrder { 0 };
};
