#include "platform/base/NSURLRequest.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// A header name is an HTTP token; anything else could smuggle a second header or a body.
bool isFieldName(std::string_view name)
{
    if (name.empty())
        return false;
    return std::ranges::all_of(name, [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f && c != ':' && c != '(' && c != ')' && c != '<' && c != '>' && c != '@'
            && c != ',' && c != ';' && c != '\\' && c != '"' && c != '/' && c != '[' && c != ']' && c != '?'
            && c != '=' && c != '{' && c != '}';
    });
}

bool isFieldValue(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool sameObject(const rt::Object* a, const rt::Object* b)
{
    return a == b || (a && b && a->isEqual(b));
}

} // namespace

NSURLRequest::NSURLRequest(rt::Ref<NSURL> url)
    : m_url { std::move(url) }
{
}

rt::Ref<NSURLRequest> NSURLRequest::requestWithURL(rt::Ref<NSURL> url)
{
    return rt::make<NSURLRequest>(std::move(url));
}

rt::Ref<NSString> NSURLRequest::HTTPMethod() const
{
    return nsstr(m_method);
}

rt::Ref<NSDictionary> NSURLRequest::allHTTPHeaderFields() const
{
    if (m_headers.empty())
        return nullptr;
    std::vector<NSDictionary::Entry> entries;
    entries.reserve(m_headers.size());
    for (const auto& [name, value] : m_headers)
        entries.emplace_back(nsstr(name), nsstr(value));
    return rt::make<NSDictionary>(std::move(entries));
}

rt::Ref<NSString> NSURLRequest::valueForHTTPHeaderField(const NSString* field) const
{
    if (!field)
        return nullptr;
    std::string name = field->utf8();
    for (const auto& [key, value] : m_headers) {
        if (ascii::equalsIgnoringCase(key, name))
            return nsstr(value);
    }
    return nullptr;
}

rt::Ref<NSURLRequest> NSURLRequest::copy() const
{
    auto made = rt::make<NSURLRequest>(m_url);
    made->m_mainDocumentURL = m_mainDocumentURL;
    made->m_method = m_method;
    made->m_headers = m_headers;
    made->m_body = m_body;
    made->m_timeout = m_timeout;
    return made;
}

rt::Ref<NSMutableURLRequest> NSURLRequest::mutableCopy() const
{
    auto made = rt::make<NSMutableURLRequest>(m_url);
    made->setMainDocumentURL(m_mainDocumentURL);
    made->m_method = m_method;
    made->m_headers = m_headers;
    made->m_body = m_body;
    made->m_timeout = m_timeout;
    return made;
}

size_t NSURLRequest::hash() const
{
    return m_url ? m_url->hash() : 0;
}

bool NSURLRequest::isEqual(const rt::Object* other) const
{
    auto* request = dynamic_cast<const NSURLRequest*>(other);
    if (!request)
        return false;
    if (request == this)
        return true;
    return sameObject(m_url.get(), request->m_url.get())
        && sameObject(m_mainDocumentURL.get(), request->m_mainDocumentURL.get())
        && m_method == request->m_method && m_headers == request->m_headers
        && sameObject(m_body.get(), request->m_body.get()) && m_timeout == request->m_timeout;
}

std::string NSURLRequest::describe() const
{
    return "<" + std::string(isa()->name()) + ": " + rt::addressText(this)
        + "> { URL: " + (m_url ? m_url->absoluteString() : std::string("(null)")) + " }";
}

rt::Ref<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(rt::Ref<NSURL> url)
{
    return rt::make<NSMutableURLRequest>(std::move(url));
}

void NSMutableURLRequest::setHTTPMethod(const NSString* method)
{
    std::string text = method ? method->utf8() : std::string();
    if (text.empty() || !isFieldName(text)) {
        m_method = "GET";
        return;
    }
    std::ranges::transform(
        text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    m_method = std::move(text);
}

void NSMutableURLRequest::storeField(const NSString* value, const NSString* field, Merge merge)
{
    if (!field)
        return;
    std::string name = field->utf8();
    if (!isFieldName(name))
        return;
    auto existing = std::ranges::find_if(
        m_headers, [&](const auto& entry) { return ascii::equalsIgnoringCase(entry.first, name); });
    if (!value) {
        if (merge == Merge::Replace && existing != m_headers.end())
            m_headers.erase(existing);
        return;
    }
    std::string text = value->utf8();
    if (!isFieldValue(text))
        return;
    if (existing == m_headers.end())
        m_headers.emplace_back(std::move(name), std::move(text));
    else if (merge == Merge::Append)
        existing->second += "," + text;
    else
        existing->second = std::move(text);
}

void NSMutableURLRequest::setValueForHTTPHeaderField(const NSString* value, const NSString* field)
{
    storeField(value, field, Merge::Replace);
}

void NSMutableURLRequest::addValueForHTTPHeaderField(const NSString* value, const NSString* field)
{
    storeField(value, field, Merge::Append);
}

void NSMutableURLRequest::setAllHTTPHeaderFields(const NSDictionary* fields)
{
    m_headers.clear();
    if (!fields)
        return;
    for (const auto& [key, value] : *fields) {
        auto* name = dynamic_cast<const NSString*>(key.get());
        auto* text = dynamic_cast<const NSString*>(value.get());
        if (name && text)
            storeField(text, name, Merge::Replace);
    }
}

void NSMutableURLRequest::setHTTPBody(rt::Ref<NSData> body)
{
    m_body = std::move(body);
}

void NSMutableURLRequest::setTimeoutInterval(double seconds)
{
    m_timeout = std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultTimeoutInterval;
}

namespace {
rt::Ref<NSURLRequest> requestWithURLOf(rt::Class* cls, NSURL* url)
{
    if (cls->isSubclassOf(NSMutableURLRequest::staticClass()))
        return NSMutableURLRequest::requestWithURL(rt::Ref<NSURL>(url));
    return NSURLRequest::requestWithURL(rt::Ref<NSURL>(url));
}
rt::Ref<NSURLRequest> mutableCopyOf(NSURLRequest* self)
{
    return self->mutableCopy();
}
} // namespace

RT_IMPLEMENT(NSURLRequest)
{
    cls.classMethod<&requestWithURLOf>("requestWithURL:");
    cls.property<&NSURLRequest::URL>("URL", rt::Ownership::Copy);
    cls.property<&NSURLRequest::mainDocumentURL>("mainDocumentURL", rt::Ownership::Copy);
    cls.property<&NSURLRequest::HTTPMethod>("HTTPMethod", rt::Ownership::Copy);
    cls.property<&NSURLRequest::allHTTPHeaderFields>("allHTTPHeaderFields", rt::Ownership::Copy);
    cls.property<&NSURLRequest::HTTPBody>("HTTPBody", rt::Ownership::Copy);
    cls.property<&NSURLRequest::timeoutInterval>("timeoutInterval");
    cls.method<&NSURLRequest::valueForHTTPHeaderField>("valueForHTTPHeaderField:");
    // The mutable copy answers the immutable type, as callers have always seen it.
    cls.method<&NSURLRequest::copy>("copy").method<&mutableCopyOf>("mutableCopy");
}

RT_IMPLEMENT(NSMutableURLRequest)
{
    cls.method<&NSMutableURLRequest::setURL>("setURL:");
    cls.method<&NSMutableURLRequest::setMainDocumentURL>("setMainDocumentURL:");
    cls.method<&NSMutableURLRequest::setHTTPMethod>("setHTTPMethod:");
    cls.method<&NSMutableURLRequest::setValueForHTTPHeaderField>("setValue:forHTTPHeaderField:");
    cls.method<&NSMutableURLRequest::addValueForHTTPHeaderField>("addValue:forHTTPHeaderField:");
    cls.method<&NSMutableURLRequest::setAllHTTPHeaderFields>("setAllHTTPHeaderFields:");
    cls.method<&NSMutableURLRequest::setHTTPBody>("setHTTPBody:");
    cls.method<&NSMutableURLRequest::setTimeoutInterval>("setTimeoutInterval:");
}
