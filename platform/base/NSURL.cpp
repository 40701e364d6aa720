#include "platform/base/NSURL.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <filesystem>

namespace url {

namespace {
bool isUnreserved(unsigned char c)
{
    return ascii::isAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Percent escapes decoded to bytes, whatever they make; nothing for a malformed escape.
std::optional<std::string> percentDecodeBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = ascii::hexValue(text[i + 1]), low = ascii::hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}
} // namespace

std::optional<std::string> percentDecode(std::string_view text)
{
    auto out = percentDecodeBytes(text);
    if (!out || !unicode::utf8ToUtf16(*out))
        return std::nullopt;
    return out;
}

std::string percentEncode(std::string_view text, std::string_view allowed)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string removeDotSegments(std::string_view input)
{
    std::string in(input), out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./")) {
            in.replace(0, 3, "/");
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            size_t start = in[0] == '/' ? 1 : 0;
            size_t next = in.find('/', start);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

} // namespace url

namespace {
// Characters allowed in a URL reference as given (RFC 3986 reserved, unreserved and '%').
bool isURLCharacter(unsigned char c)
{
    return ascii::isAlnum(static_cast<char>(c))
        || std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

bool validEscapes(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size())
                return false;
            if (!ascii::isHexDigit(text[i + 1]) || !ascii::isHexDigit(text[i + 2]))
                return false;
            i += 2;
        }
    }
    return true;
}
} // namespace

bool NSURL::parse(std::string_view text)
{
    if (!validEscapes(text))
        return false;
    for (unsigned char c : text) {
        if (!isURLCharacter(c))
            return false;
    }
    m_text = std::string(text);
    std::string_view rest = text;
    // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" before any '/', '?' or '#'.
    size_t colon = rest.find(':');
    size_t firstDelimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0
        && (firstDelimiter == std::string_view::npos || colon < firstDelimiter) && ascii::isAlpha(rest[0])) {
        bool valid = true;
        for (size_t i = 0; i < colon; ++i) {
            char c = rest[i];
            valid = valid && (ascii::isAlnum(c) || c == '+' || c == '-' || c == '.');
        }
        if (valid) {
            m_scheme = ascii::lowered(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        m_hasAuthority = true;
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            m_userInfo = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            std::string_view portText = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
            if (!portText.empty()) {
                int port = 0;
                for (char c : portText) {
                    if (!ascii::isDigit(c) || port > 65535)
                        return false;
                    port = port * 10 + (c - '0');
                }
                if (port > 65535)
                    return false;
                m_port = port;
            }
        }
        m_host = ascii::lowered(authority);
    }
    m_path = std::string(rest);
    return true;
}

rt::Ref<NSURL> NSURL::URLWithString(std::string_view text)
{
    auto made = rt::make<NSURL>();
    if (!made->parse(text))
        return nullptr;
    return made;
}

rt::Ref<NSURL> NSURL::URLWithString(std::string_view text, const NSURL* base)
{
    auto reference = URLWithString(text);
    if (!reference || !base)
        return reference;
    if (!reference->m_scheme.empty())
        return reference;
    // RFC 3986 section 5.2.2, with the base's components.
    std::string result = base->m_scheme + ":";
    std::string path;
    std::optional<std::string> query;
    std::string authority;
    bool hasAuthority = base->m_hasAuthority;
    auto authorityOf = [](const NSURL& u) {
        std::string a;
        if (!u.m_userInfo.empty())
            a += u.m_userInfo + "@";
        a += u.m_host;
        if (u.m_port)
            a += ":" + std::to_string(*u.m_port);
        return a;
    };
    if (reference->m_hasAuthority) {
        hasAuthority = true;
        authority = authorityOf(*reference);
        path = url::removeDotSegments(reference->m_path);
        query = reference->m_query;
    } else {
        authority = authorityOf(*base);
        if (reference->m_path.empty()) {
            path = base->m_path;
            query = reference->m_query ? reference->m_query : base->m_query;
        } else {
            if (reference->m_path.starts_with("/")) {
                path = url::removeDotSegments(reference->m_path);
            } else {
                std::string merged;
                if (base->m_hasAuthority && base->m_path.empty()) {
                    merged = "/" + reference->m_path;
                } else {
                    size_t slash = base->m_path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : base->m_path.substr(0, slash + 1))
                        + reference->m_path;
                }
                path = url::removeDotSegments(merged);
            }
            query = reference->m_query;
        }
    }
    if (hasAuthority)
        result += "//" + authority;
    result += path;
    if (query)
        result += "?" + *query;
    if (reference->m_fragment)
        result += "#" + *reference->m_fragment;
    return URLWithString(result);
}

rt::Ref<NSURL> NSURL::fileURLWithPath(std::string_view path)
{
    std::string absolute(path);
    if (!absolute.starts_with("/"))
        absolute = (std::filesystem::current_path() / std::filesystem::path(absolute)).string();
    return URLWithString("file://" + url::percentEncode(absolute, "/!$&'()*+,;=:@"));
}

std::string NSURL::path() const
{
    // A file's name is bytes: one that is not UTF-8 still names that file.
    auto decoded = isFileURL() ? url::percentDecodeBytes(m_path) : url::percentDecode(m_path);
    std::string out = decoded ? *decoded : m_path;
    // The platform's path drops a trailing slash (except for the root).
    if (out.size() > 1 && out.ends_with('/'))
        out.pop_back();
    return out;
}

std::string NSURL::lastPathComponent() const
{
    std::string p = path();
    if (p == "/")
        return p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string_view NSURL::deletingPathExtension(std::string_view component)
{
    size_t dot = component.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? component : component.substr(0, dot);
}

std::string NSURL::pathExtension() const
{
    std::string last = lastPathComponent();
    size_t stem = deletingPathExtension(last).size();
    return stem < last.size() ? last.substr(stem + 1) : std::string();
}

std::string NSURL::absoluteStringWithoutFragment() const
{
    size_t hash = m_text.find('#');
    return hash == std::string::npos ? m_text : m_text.substr(0, hash);
}

rt::Ref<NSURL> NSURL::URLByAppendingPathComponent(std::string_view component) const
{
    std::string base = absoluteStringWithoutFragment();
    size_t question = base.find('?');
    std::string tail = question == std::string::npos ? std::string() : base.substr(question);
    base = base.substr(0, question);
    if (!base.ends_with('/'))
        base += '/';
    return URLWithString(base + url::percentEncode(component, "!$&'()*+,;=:@") + tail);
}

rt::Ref<NSURL> NSURL::URLByDeletingLastPathComponent() const
{
    return URLWithString(m_path.ends_with('/') ? "../" : "./", this);
}

bool NSURL::isEqual(const rt::Object* other) const
{
    auto* url = dynamic_cast<const NSURL*>(other);
    return url && url->m_text == m_text;
}

namespace {
rt::Ref<NSString> hostOf(NSURL* self)
{
    return self->host().empty() && self->isFileURL() ? nullptr : nsstr(self->host());
}
rt::Ref<NSURL> urlWithString(rt::Class*, NSString* text)
{
    return text ? NSURL::URLWithString(text->utf8()) : nullptr;
}
rt::Ref<NSURL> fileURLWithPath(rt::Class*, NSString* path)
{
    return path ? NSURL::fileURLWithPath(path->utf8()) : nullptr;
}
} // namespace

RT_IMPLEMENT(NSURL)
{
    cls.method<&NSURL::absoluteString>("absoluteString")
        .method<&NSURL::path>("path")
        .method<&NSURL::scheme>("scheme")
        .method<&hostOf>("host")
        .method<&NSURL::isFileURL>("isFileURL");
    cls.classMethod<&urlWithString>("URLWithString:").classMethod<&fileURLWithPath>("fileURLWithPath:");
}
