#include "platform/base/NSError.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

NSError::NSError(const rt::Ref<NSString>& domain, long code, const rt::Ref<NSDictionary>& userInfo)
    : m_domain { domain ? domain->copy() : nsstr("") }
    , m_code { code }
    , m_userInfo { userInfo ? userInfo->copy() : rt::make<NSDictionary>() }
{
}

rt::Ref<NSError> NSError::errorWithDomain(
    const rt::Ref<NSString>& domain, long code, const rt::Ref<NSDictionary>& userInfo)
{
    return rt::make<NSError>(domain, code, userInfo);
}

rt::Ref<NSError> NSError::error(std::string_view domain, long code, const rt::Ref<NSDictionary>& userInfo)
{
    return errorWithDomain(nsstr(domain), code, userInfo);
}

rt::Ref<NSError> NSError::posixError(int errnoValue)
{
    return error(NSPOSIXErrorDomain, errnoValue);
}

long NSError::cocoaCodeForErrno(int errnoValue, FileAccess access)
{
    if (access == FileAccess::Read) {
        switch (errnoValue) {
        case ENOENT:
            return NSFileReadNoSuchFileError;
        case EACCES:
        case EPERM:
            return NSFileReadNoPermissionError;
        case EFBIG:
            return NSFileReadTooLargeError;
        default:
            return NSFileReadUnknownError;
        }
    }
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return NSFileNoSuchFileError;
    case EACCES:
    case EPERM:
    case EROFS:
        return NSFileWriteNoPermissionError;
    case EEXIST:
    case ENOTEMPTY:
        return NSFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
        return NSFileWriteOutOfSpaceError;
    default:
        return NSFileWriteUnknownError;
    }
}

rt::Ref<NSError> NSError::fileError(int errnoValue, FileAccess access, std::string_view path)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(path), NSFilePathErrorKey);
    info->setObject(posixError(errnoValue), NSUnderlyingErrorKey);
    return error(NSCocoaErrorDomain, cocoaCodeForErrno(errnoValue, access), info);
}

rt::Ref<NSString> NSError::domain() const
{
    return m_domain ? m_domain : nsstr("");
}

rt::Ref<NSDictionary> NSError::userInfo() const
{
    return m_userInfo ? m_userInfo : rt::make<NSDictionary>();
}

rt::Ref<NSString> NSError::localizedDescription() const
{
    if (m_userInfo) {
        rt::Id text = m_userInfo->objectForKey(NSLocalizedDescriptionKey);
        if (auto* string = dynamic_cast<NSString*>(text.get()))
            return rt::Ref<NSString>(string);
    }
    std::string domainText = domain()->utf8();
    if (domainText == NSPOSIXErrorDomain && m_code > 0 && m_code < 4096) {
        char buffer[256];
        // strerror_r is the thread-safe form; glibc's GNU variant may answer a static text instead.
        const char* text = strerror_r(static_cast<int>(m_code), buffer, sizeof buffer);
        return nsstr(text);
    }
    return nsstr("The operation couldn\u2019t be completed. (" + domainText + " error "
        + std::to_string(m_code) + ".)");
}

bool NSError::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* error = dynamic_cast<const NSError*>(other);
    return error && error->m_code == m_code && domain()->isEqual(error->domain().get())
        && userInfo()->isEqual(error->userInfo().get());
}

size_t NSError::hash() const
{
    return domain()->hash() ^ static_cast<size_t>(m_code);
}

std::string NSError::describe() const
{
    std::string out = "Error Domain=" + domain()->utf8() + " Code=" + std::to_string(m_code) + " \""
        + localizedDescription()->utf8() + "\"";
    if (!m_userInfo || m_userInfo->count() == 0)
        return out;
    std::vector<std::pair<std::string, const rt::Object*>> items;
    for (auto& [key, value] : m_userInfo->entries())
        items.emplace_back(key->describe(), value.get());
    std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.first < b.first; });
    out += " UserInfo={";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        out += items[i].first + "=" + items[i].second->describe();
    }
    return out + "}";
}

RT_IMPLEMENT(NSError)
{
    cls.classMethod<rt::overload<rt::Ref<NSError>(const rt::Ref<NSString>&, long,
        const rt::Ref<NSDictionary>&)>(&NSError::errorWithDomain)>("errorWithDomain:code:userInfo:");
    cls.method<&NSError::domain>("domain")
        .method<&NSError::code>("code")
        .method<&NSError::userInfo>("userInfo")
        .method<&NSError::localizedDescription>("localizedDescription");
}
