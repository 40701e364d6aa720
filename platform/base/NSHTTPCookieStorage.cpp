#include "platform/base/NSHTTPCookieStorage.h"

#include "platform/base/NSDate.h"

#include <charconv>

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

bool isExpired(const NSHTTPCookie& cookie)
{
    return cookie.m_expires != 0 && cookie.m_expires <= currentTimeIntervalSince1970();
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
    std::lock_guard guard(m_lock);
    auto out = NSMutableArray::array();
    for (auto& cookie : m_cookies) {
        if (!isExpired(*cookie))
            out->addObject(cookie);
    }
    return out;
}

void NSHTTPCookieStorage::setCookie(const NSHTTPCookie* cookie)
{
    if (!cookie || cookie->m_name.empty() || !isClean(cookie->m_name) || !isClean(cookie->m_value)
        || !isClean(cookie->m_domain) || !isClean(cookie->m_path))
        return;
    std::lock_guard guard(m_lock);
    std::erase_if(m_cookies,
        [&](const rt::Ref<NSHTTPCookie>& held) { return held->isSameSlot(*cookie) || isExpired(*held); });
    if (!isExpired(*cookie))
        m_cookies.push_back(rt::Ref<NSHTTPCookie>(const_cast<NSHTTPCookie*>(cookie)));
}

void NSHTTPCookieStorage::deleteCookie(const NSHTTPCookie* cookie)
{
    if (!cookie)
        return;
    std::lock_guard guard(m_lock);
    std::erase_if(m_cookies, [&](const rt::Ref<NSHTTPCookie>& held) { return held->isSameSlot(*cookie); });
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
