#include "platform/base/NSHTTPCookieStorage.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSDate.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// A field must not carry what would split a cookie line or a header.
bool isClean(std::string_view field)
{
    for (char c : field) {
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

bool isExpiredAt(const NSHTTPCookie& cookie, double now)
{
    return cookie.m_expires != 0 && cookie.m_expires <= now;
}

std::string domainKey(std::string_view domain)
{
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    return ascii::lowered(domain);
}

// A cookie's path covers the request path when it is the same path or a whole-segment prefix of
// it: "/v1" covers "/v1" and "/v1/items", not "/v10".
bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (!requestPath.starts_with(cookiePath))
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/')
        || requestPath[cookiePath.size()] == '/';
}

constexpr bool isCookieSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmedCookieSpace(std::string_view text)
{
    while (!text.empty() && isCookieSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isCookieSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The delimiters between the tokens of a cookie date.
constexpr bool isDateDelimiter(unsigned char c)
{
    return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60)
        || (c >= 0x7b && c <= 0x7e);
}

// Reads 1 to `most` digits at the start of `token`, followed by anything that is no digit.
std::optional<int> leadingDigits(std::string_view token, size_t least, size_t most, size_t* used = nullptr)
{
    size_t count = 0;
    int value = 0;
    while (count < token.size() && ascii::isDigit(token[count])) {
        if (count == most)
            return std::nullopt;
        value = value * 10 + (token[count] - '0');
        ++count;
    }
    if (count < least)
        return std::nullopt;
    if (used)
        *used = count;
    return value;
}

// The default path of a request path: up to its last "/" (not included), or "/".
std::string defaultCookiePath(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return "/";
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isIPAddressHost(std::string_view host)
{
    if (host.find(':') != std::string_view::npos || host.starts_with('['))
        return true;
    for (char c : host) {
        if (!ascii::isDigit(c) && c != '.')
            return false;
    }
    return !host.empty();
}

} // namespace

rt::Ref<NSHTTPCookie> NSHTTPCookie::cookieWithNetscapeLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    bool httpOnly = line.starts_with(kHttpOnly);
    if (httpOnly)
        line.remove_prefix(kHttpOnly.size());
    else if (line.starts_with("#"))
        return nullptr;
    auto fields = fieldsOf(line);
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty())
        return nullptr;
    long long expires = 0;
    auto [end, error] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expires);
    if (error != std::errc() || end != fields[4].data() + fields[4].size() || expires < 0)
        return nullptr;
    auto cookie = rt::make<NSHTTPCookie>();
    bool subdomains = fields[1] == "TRUE";
    cookie->m_domain
        = std::string(subdomains && !fields[0].starts_with(".") ? "." : "") + std::string(fields[0]);
    cookie->m_path = fields[2].empty() ? "/" : std::string(fields[2]);
    cookie->m_secure = fields[3] == "TRUE";
    cookie->m_expires = static_cast<double>(expires);
    cookie->m_name = fields[5];
    cookie->m_value = fields[6];
    cookie->m_httpOnly = httpOnly;
    return cookie;
}

std::string NSHTTPCookie::netscapeLine() const
{
    bool subdomains = m_domain.starts_with(".");
    std::string line = m_httpOnly ? "#HttpOnly_" : "";
    line += m_domain;
    line += subdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += m_path;
    line += m_secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(static_cast<long long>(m_expires));
    line += "\t" + m_name + "\t" + m_value;
    return line;
}

std::optional<double> NSHTTPCookie::cookieDate(std::string_view text)
{
    static constexpr std::string_view kMonths[]
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    std::optional<int> hour, minute, second, day, month, year;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDateDelimiter(static_cast<unsigned char>(text[at])))
            ++at;
        size_t end = at;
        while (end < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[end])))
            ++end;
        std::string_view token = text.substr(at, end - at);
        at = end;
        if (token.empty())
            continue;
        if (!hour) {
            // hh:mm:ss, each of one or two digits, then anything that is no digit.
            size_t used = 0;
            auto h = leadingDigits(token, 1, 2, &used);
            if (h && used < token.size() && token[used] == ':') {
                auto rest = token.substr(used + 1);
                auto m = leadingDigits(rest, 1, 2, &used);
                if (m && used < rest.size() && rest[used] == ':') {
                    if (auto s = leadingDigits(rest.substr(used + 1), 1, 2)) {
                        hour = h, minute = m, second = s;
                        continue;
                    }
                }
            }
        }
        if (!day) {
            if (auto d = leadingDigits(token, 1, 2)) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            auto prefix = ascii::lowered(token.substr(0, 3));
            auto found = std::find(std::begin(kMonths), std::end(kMonths), prefix);
            if (found != std::end(kMonths)) {
                month = static_cast<int>(found - std::begin(kMonths)) + 1;
                continue;
            }
        }
        if (!year) {
            if (auto y = leadingDigits(token, 2, 4))
                year = y;
        }
    }
    if (!hour || !day || !month || !year)
        return std::nullopt;
    int fullYear = *year;
    if (fullYear >= 70 && fullYear <= 99)
        fullYear += 1900;
    else if (fullYear <= 69)
        fullYear += 2000;
    if (*day < 1 || *day > 31 || fullYear < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // The calendar refuses a day the month does not have ("30 Feb").
    return datetext::secondsFromCivil({ fullYear, static_cast<unsigned>(*month), static_cast<unsigned>(*day),
        static_cast<unsigned>(*hour), static_cast<unsigned>(*minute), static_cast<unsigned>(*second), 0 });
}

rt::Ref<NSHTTPCookie> NSHTTPCookie::cookieWithSetCookieText(std::string_view text, const NSURL* url)
{
    return cookieWithSetCookieText(text, url, currentTimeIntervalSince1970());
}

rt::Ref<NSHTTPCookie> NSHTTPCookie::cookieWithSetCookieText(
    std::string_view text, const NSURL* url, double now)
{
    if (!url || url->host().empty() || (url->scheme() != "http" && url->scheme() != "https"))
        return nullptr;
    const std::string& host = url->host();
    size_t semicolon = text.find(';');
    std::string_view pair = text.substr(0, semicolon);
    std::string_view attributes
        = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return nullptr;
    auto cookie = rt::make<NSHTTPCookie>();
    cookie->m_name = trimmedCookieSpace(pair.substr(0, equals));
    cookie->m_value = trimmedCookieSpace(pair.substr(equals + 1));
    if (cookie->m_name.empty() || !isClean(cookie->m_name) || !isClean(cookie->m_value))
        return nullptr;
    std::optional<double> expires, maxAge;
    std::optional<std::string> domain, path;
    while (!attributes.empty()) {
        size_t next = attributes.find(';');
        std::string_view attribute = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
        size_t is = attribute.find('=');
        std::string_view name = trimmedCookieSpace(attribute.substr(0, is));
        std::string_view value = is == std::string_view::npos ? std::string_view()
                                                              : trimmedCookieSpace(attribute.substr(is + 1));
        if (ascii::equalsIgnoringCase(name, "expires")) {
            if (auto date = cookieDate(value))
                expires = date;
        } else if (ascii::equalsIgnoringCase(name, "max-age")) {
            bool negative = value.starts_with('-');
            std::string_view digits = negative ? value.substr(1) : value;
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ascii::isDigit))
                continue;
            // Only the count's size matters beyond a few centuries; long counts saturate.
            double seconds = digits.size() > 15 ? 1e15 : std::strtod(std::string(digits).c_str(), nullptr);
            maxAge = negative || seconds <= 0 ? -1.0 : seconds;
        } else if (ascii::equalsIgnoringCase(name, "domain")) {
            if (value.starts_with('.'))
                value.remove_prefix(1);
            if (!value.empty())
                domain = ascii::lowered(value);
        } else if (ascii::equalsIgnoringCase(name, "path")) {
            path = value.starts_with('/') ? std::optional(std::string(value)) : std::nullopt;
        } else if (ascii::equalsIgnoringCase(name, "secure")) {
            cookie->m_secure = true;
        } else if (ascii::equalsIgnoringCase(name, "httponly")) {
            cookie->m_httpOnly = true;
        }
    }
    if (domain && *domain != host) {
        // The host must lie inside the domain; an address names only itself, and a domain of one
        // label ("com") would reach every site under it.
        bool inside = host.size() > domain->size() && host.ends_with(*domain)
            && host[host.size() - domain->size() - 1] == '.' && !isIPAddressHost(host)
            && domain->find('.') != std::string::npos;
        if (!inside)
            return nullptr;
    }
    cookie->m_domain = domain ? "." + *domain : host;
    cookie->m_path = path ? *path : defaultCookiePath(url->path());
    if (!isClean(cookie->m_domain) || !isClean(cookie->m_path))
        return nullptr;
    if (maxAge) {
        // Expired at once: the first moment after 1970's start (0 would mean a session cookie).
        cookie->m_expires = *maxAge < 0 ? 1 : now + *maxAge;
    } else if (expires) {
        cookie->m_expires = *expires == 0 ? 1 : *expires;
    }
    return cookie;
}

bool NSHTTPCookie::isSameSlot(const NSHTTPCookie& other) const
{
    return m_name == other.m_name && m_domain == other.m_domain && m_path == other.m_path;
}

NSHTTPCookieStorage* NSHTTPCookieStorage::sharedHTTPCookieStorage()
{
    // Never destroyed: loaders on other threads may still reach it while the process ends.
    static auto* shared = rt::make<NSHTTPCookieStorage>().leakRef();
    return shared;
}

rt::Ref<NSArray> NSHTTPCookieStorage::cookies()
{
    double now = currentTimeIntervalSince1970();
    std::vector<const Held*> live;
    std::lock_guard guard(m_lock);
    for (auto& [domain, held] : m_byDomain) {
        for (auto& entry : held) {
            if (!isExpiredAt(*entry.cookie, now))
                live.push_back(&entry);
        }
    }
    std::sort(live.begin(), live.end(), [](const Held* a, const Held* b) { return a->order < b->order; });
    auto out = NSMutableArray::array();
    for (auto* entry : live)
        out->addObject(entry->cookie);
    return out;
}

void NSHTTPCookieStorage::setCookie(const NSHTTPCookie* cookie)
{
    if (!cookie || cookie->m_name.empty() || !isClean(cookie->m_name) || !isClean(cookie->m_value)
        || !isClean(cookie->m_domain) || !isClean(cookie->m_path))
        return;
    double now = currentTimeIntervalSince1970();
    std::lock_guard guard(m_lock);
    auto& held = m_byDomain[domainKey(cookie->m_domain)];
    std::erase_if(held, [&](const Held& entry) {
        return entry.cookie->isSameSlot(*cookie) || isExpiredAt(*entry.cookie, now);
    });
    if (!isExpiredAt(*cookie, now))
        held.push_back({ rt::Ref<NSHTTPCookie>(const_cast<NSHTTPCookie*>(cookie)), m_nextOrder++ });
    if (held.empty())
        m_byDomain.erase(domainKey(cookie->m_domain));
}

void NSHTTPCookieStorage::deleteCookie(const NSHTTPCookie* cookie)
{
    if (!cookie)
        return;
    std::lock_guard guard(m_lock);
    auto found = m_byDomain.find(domainKey(cookie->m_domain));
    if (found == m_byDomain.end())
        return;
    std::erase_if(found->second, [&](const Held& entry) { return entry.cookie->isSameSlot(*cookie); });
    if (found->second.empty())
        m_byDomain.erase(found);
}

template <class Visit> void NSHTTPCookieStorage::forEachCookieOfURL(const NSURL* url, Visit visit)
{
    if (!url || url->host().empty())
        return;
    const std::string& host = url->host();
    std::string path = url->path().empty() ? "/" : url->path();
    bool secureURL = url->scheme() == "https";
    double now = currentTimeIntervalSince1970();
    std::vector<const Held*> matched;
    size_t buckets = 0;
    std::lock_guard guard(m_lock);
    // The host itself, then each domain above it: "a.b.test", "b.test", "test".
    for (size_t at = 0; at != std::string::npos;) {
        std::string_view domain = std::string_view(host).substr(at);
        if (auto found = m_byDomain.find(std::string(domain)); found != m_byDomain.end()) {
            size_t before = matched.size();
            for (auto& entry : found->second) {
                auto& cookie = *entry.cookie;
                bool domainCookie = cookie.m_domain.starts_with('.');
                if ((!domainCookie && at != 0) || !pathMatches(path, cookie.m_path)
                    || (cookie.m_secure && !secureURL) || isExpiredAt(cookie, now))
                    continue;
                matched.push_back(&entry);
            }
            buckets += matched.size() > before;
        }
        at = host.find('.', at);
        at = at == std::string::npos ? at : at + 1;
    }
    // Each domain's cookies are held in the order set; only several domains need merging.
    if (buckets > 1) {
        std::sort(
            matched.begin(), matched.end(), [](const Held* a, const Held* b) { return a->order < b->order; });
    }
    for (auto* entry : matched)
        visit(*entry->cookie);
}

std::vector<rt::Ref<NSHTTPCookie>> NSHTTPCookieStorage::cookiesForURL(const NSURL* url)
{
    std::vector<rt::Ref<NSHTTPCookie>> out;
    forEachCookieOfURL(url, [&](NSHTTPCookie& cookie) { out.emplace_back(&cookie); });
    return out;
}

std::string NSHTTPCookieStorage::cookieHeaderForURL(const NSURL* url)
{
    std::string header;
    forEachCookieOfURL(url, [&](const NSHTTPCookie& cookie) {
        if (!header.empty())
            header += "; ";
        header += cookie.m_name;
        header += '=';
        header += cookie.m_value;
    });
    return header;
}

std::vector<std::string> NSHTTPCookieStorage::netscapeLines()
{
    std::vector<std::string> lines;
    auto live = cookies();
    for (auto& item : live->items())
        lines.push_back(rt::dynamicCast<NSHTTPCookie>(item)->netscapeLine());
    return lines;
}

void NSHTTPCookieStorage::setCookiesFromNetscapeLines(const std::vector<std::string>& lines)
{
    for (auto& line : lines) {
        if (auto cookie = NSHTTPCookie::cookieWithNetscapeLine(line))
            setCookie(cookie.get());
    }
}

RT_IMPLEMENT(NSHTTPCookie)
{
    cls.method<&NSHTTPCookie::name>("name");
    cls.method<&NSHTTPCookie::value>("value");
    cls.method<&NSHTTPCookie::domain>("domain");
    cls.method<&NSHTTPCookie::path>("path");
}

RT_IMPLEMENT(NSHTTPCookieStorage)
{
    cls.classMethod<&NSHTTPCookieStorage::sharedHTTPCookieStorage>("sharedHTTPCookieStorage");
    cls.method<&NSHTTPCookieStorage::cookies>("cookies");
    cls.method<&NSHTTPCookieStorage::setCookie>("setCookie:")
        .method<&NSHTTPCookieStorage::deleteCookie>("deleteCookie:");
}
