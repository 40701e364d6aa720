#include "foundation/core/ZYLError.h"

#include "foundation/core/Reflection.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

namespace zyl {

namespace {

rt::Ref<NSString> nsText(const String& text)
{
    return NSString::stringWithUTF16(text);
}

String text(const rt::Ref<NSString>& s)
{
    return s ? s->utf16() : String {};
}

rt::Ref<NSNumber> zero()
{
    return NSNumber::numberWithLongLong(0);
}

// The platform's text for an error that describes itself no better.
std::string genericDescription(std::string_view domain, long code)
{
    return "The operation couldn\u2019t be completed. (" + std::string(domain) + " error "
        + std::to_string(code) + ".)";
}

// The stored fields as reflection (and so the console) shows them, with their script types.
template <class E> void reflectField(rt::Class* cls, const char* label, Any (*read)(const E&))
{
    addReflectedChild(cls, label, [read](const rt::Object& o) { return read(static_cast<const E&>(o)); });
}

Any optionalError(const rt::Ref<ZYLError>& error)
{
    return error ? Any(error) : Any::none("Optional<ZYLError>");
}

Any errorList(const ErrorList& errors)
{
    return errors ? Any(*errors) : Any::none("Optional<Array<ZYLError>>");
}

Any userInfoValue(const rt::Ref<NSDictionary>& info)
{
    Any map = unbridge(Any(info ? info : NSDictionary::dictionary({})));
    if (auto* d = map.mutableDictionary())
        d->typeName = "Dictionary<String, Any>";
    return map;
}

} // namespace

// ---- thrown errors ----------------------------------------------------------------------------

Thrown::Thrown(Any error)
    : m_error { std::move(error) }
    , m_what { localizedDescription(m_error) }
{
}

std::string localizedDescription(const Any& error)
{
    if (auto* o = error.objectPointer()) {
        if (auto* e = dynamic_cast<const ZYLError*>(o))
            return e->message().empty() ? e->toNSError()->localizedDescription()->utf8()
                                        : toUTF8(e->message());
        if (auto* e = dynamic_cast<const NSError*>(o))
            return e->localizedDescription()->utf8();
    }
    if (auto* box = error.opaqueBox())
        if (auto* ex = dynamic_cast<const OpaqueValue<std::exception_ptr>*>(box)) {
            try {
                std::rethrow_exception(ex->value());
            } catch (const std::exception& e) {
                return e.what();
            } catch (...) {
            }
        }
    return genericDescription(error.typeName(), 1);
}

void throwError(Any error)
{
    throw Thrown(std::move(error));
}

void ZYLTrycatch(const std::function<void()>& body, const std::function<void(rt::Ref<ZYLError>)>& handler)
{
    std::string message;
    try {
        body();
        return;
    } catch (const Thrown& thrown) {
        // A script error keeps what the script put into it; only its name and subclass fields go.
        if (dynamic_cast<const ZYLError*>(thrown.error().objectPointer())) {
            if (handler)
                handler(ZYLError::fromError(thrown.error()));
            return;
        }
        message = thrown.what();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = genericDescription("Swift.Error", 1);
    }
    if (handler)
        handler(ZYLError::make(fromUTF8(message)));
}

// ---- ZYLError ---------------------------------------------------------------------------------

RT_IMPLEMENT(ZYLError)
{
    cls.method<&ZYLError::init>("init");
    cls.method<&ZYLError::initWithMessage>("initWithMessage:");
    cls.method<&ZYLError::initWithError>("initWithError:");
    cls.method<&ZYLError::initWithMessage_options>("initWithMessage:options:");
    cls.property<&ZYLError::domain, &ZYLError::setDomain>("domain", rt::Ownership::Copy);
    cls.property<&ZYLError::userInfo, &ZYLError::setUserInfo>("userInfo", rt::Ownership::Copy);
    cls.property<&ZYLError::code, &ZYLError::setCode>("code", rt::Ownership::Strong);
    cls.property<&ZYLError::message, &ZYLError::setMessage>("message", rt::Ownership::Copy);
    cls.property<&ZYLError::name, &ZYLError::setName>("name", rt::Ownership::Copy);
    cls.property<&ZYLError::cause, &ZYLError::setCause>("cause", rt::Ownership::Strong);
    cls.property<&ZYLError::stack>("stack", rt::Ownership::Copy);
    cls.method<&ZYLError::errorCode>("errorCode");
    cls.method<&ZYLError::errorUserInfo>("errorUserInfo");
    cls.method<&ZYLError::toString>("toString");
    cls.method<&ZYLError::toNSError>("toNSError");
    cls.classMethod<&ZYLError::errorDomain>("errorDomain");
    reflectField<ZYLError>(cls.cls(), "domain", [](const ZYLError& e) { return Any(e.domain()); });
    reflectField<ZYLError>(
        cls.cls(), "userInfo", [](const ZYLError& e) { return userInfoValue(e.userInfo()); });
    reflectField<ZYLError>(cls.cls(), "code", [](const ZYLError& e) { return Any(e.code()); });
    reflectField<ZYLError>(cls.cls(), "message", [](const ZYLError& e) { return Any(e.message()); });
    reflectField<ZYLError>(cls.cls(), "name", [](const ZYLError& e) { return Any(e.name()); });
    reflectField<ZYLError>(cls.cls(), "cause", [](const ZYLError& e) { return optionalError(e.cause()); });
}

ZYLError::ZYLError(String message)
    : m_message { std::move(message) }
{
}

rt::Ref<ZYLError> ZYLError::init()
{
    return rt::Ref<ZYLError>(this);
}

rt::Ref<ZYLError> ZYLError::initWithMessage(rt::Ref<NSString> message)
{
    m_message = text(message);
    return rt::Ref<ZYLError>(this);
}

rt::Ref<ZYLError> ZYLError::initWithError(rt::Id error)
{
    auto converted = fromError(Any(error));
    m_message = converted->m_message;
    setCode(converted->m_code);
    m_domain = converted->m_domain;
    setUserInfo(converted->m_userInfo);
    m_cause = converted->m_cause;
    return rt::Ref<ZYLError>(this);
}

rt::Ref<ZYLError> ZYLError::initWithMessage_options(rt::Ref<NSString> message, rt::Id options)
{
    m_message = text(message);
    causeFromOptions(options.get());
    return rt::Ref<ZYLError>(this);
}

rt::Ref<ZYLError> ZYLError::fromError(const Any& error)
{
    auto out = rt::make<ZYLError>();
    if (auto* e = dynamic_cast<const ZYLError*>(error.objectPointer())) {
        out->m_message = e->m_message;
        out->m_code = e->m_code;
        out->m_domain = e->m_domain;
        out->m_userInfo = e->m_userInfo;
        out->m_cause = e->m_cause;
        return out;
    }
    out->m_message = fromUTF8(localizedDescription(error));
    if (auto* e = dynamic_cast<const NSError*>(error.objectPointer())) {
        out->m_code = NSNumber::numberWithLongLong(e->code());
        out->m_domain = text(e->domain());
        out->setUserInfo(e->userInfo());
    } else {
        // A value that is no platform error bridges as one of its type's domain with code 1.
        out->m_code = NSNumber::numberWithLongLong(1);
        out->m_domain = fromUTF8(error.typeName());
    }
    return out;
}

void ZYLError::setUserInfo(rt::Ref<NSDictionary> v)
{
    m_userInfo = v ? std::move(v) : NSDictionary::dictionary({});
}

void ZYLError::setCode(rt::Ref<NSNumber> v)
{
    m_code = v ? std::move(v) : zero();
}

long ZYLError::errorCode() const
{
    return m_code->longValue();
}

void ZYLError::causeFromOptions(const rt::Object* options)
{
    if (!options || !options->isa()->property("__zylJsonObjectMap"))
        return;
    rt::Id map = valueForKey(options, "__zylJsonObjectMap");
    auto* entries = dynamic_cast<NSDictionary*>(map.get());
    if (!entries || entries->count() == 0)
        return;
    rt::Id cause = entries->objectForKey(std::string_view("cause"));
    if (auto* e = dynamic_cast<ZYLError*>(cause.get()))
        m_cause = rt::Ref<ZYLError>(e);
}

void ZYLError::addBaseUserInfo(NSMutableDictionary& info) const
{
    info.setObject(nsText(m_name), "name");
    info.setObject(nsText(m_message), "message");
    info.setObject(m_code, "code");
    info.setObject(nsText(m_domain), "domain");
    info.setObject(m_userInfo, "userInfo");
    info.setObject(nsstr(""), "stack");
}

void ZYLError::addCause(NSMutableDictionary& info) const
{
    if (m_cause)
        info.setObject(m_cause->errorUserInfo(), "cause");
}

rt::Ref<NSDictionary> ZYLError::errorUserInfo() const
{
    auto info = NSMutableDictionary::dictionary();
    addBaseUserInfo(*info);
    addCause(*info);
    return info;
}

String ZYLError::toString() const
{
    return u"the error name is " + m_name + u", message is " + m_message;
}

rt::Ref<NSError> ZYLError::toNSError() const
{
    return NSError::error(errorDomain(), errorCode(), errorUserInfo());
}

std::string ZYLError::describe() const
{
    return toUTF8(toString());
}

// ---- KivError ---------------------------------------------------------------------------------

RT_IMPLEMENT(KivError)
{
    cls.method<&KivError::initWithSubject>("init:::::");
    cls.property<&KivError::errSubject, &KivError::setErrSubject>("errSubject", rt::Ownership::Copy);
    cls.property<&KivError::errCode, &KivError::setErrCode>("errCode", rt::Ownership::Strong);
    cls.property<&KivError::errMsg, &KivError::setErrMsg>("errMsg", rt::Ownership::Copy);
    cls.property<&KivError::data, &KivError::setData>("data", rt::Ownership::Strong);
    cls.protocol("IKivError");
    cls.protocol("AsyncApiResult");
    reflectField<KivError>(cls.cls(), "errSubject", [](const KivError& e) { return Any(e.errSubject()); });
    reflectField<KivError>(cls.cls(), "errCode", [](const KivError& e) { return Any(e.errCode()); });
    reflectField<KivError>(cls.cls(), "errMsg", [](const KivError& e) { return Any(e.errMsg()); });
    reflectField<KivError>(cls.cls(), "data",
        [](const KivError& e) { return e.data().isAbsent() ? Any::none("Optional<Any>") : e.data(); });
}

KivError::KivError(String errSubject, rt::Ref<NSNumber> errCode, String errMsg, Any data)
    : m_errSubject { std::move(errSubject) }
    , m_errMsg { std::move(errMsg) }
    , m_data { std::move(data) }
{
    setErrCode(std::move(errCode));
}

rt::Ref<KivError> KivError::initWithSubject(
    String errSubject, rt::Ref<NSNumber> errCode, String errMsg, Any data, rt::Id options)
{
    m_errSubject = std::move(errSubject);
    setErrCode(std::move(errCode));
    m_errMsg = std::move(errMsg);
    m_data = std::move(data);
    causeFromOptions(options.get());
    return rt::Ref<KivError>(this);
}

void KivError::setErrCode(rt::Ref<NSNumber> v)
{
    m_errCode = v ? std::move(v) : zero();
}

rt::Ref<NSDictionary> KivError::errorUserInfo() const
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsText(m_errMsg), "errMsg");
    info->setObject(m_errCode, "errCode");
    info->setObject(nsText(m_errSubject), "errSubject");
    addCause(*info);
    return info;
}

// ---- SourceError ------------------------------------------------------------------------------

RT_IMPLEMENT(SourceError)
{
    cls.property<&SourceError::subject, &SourceError::setSubject>("subject", rt::Ownership::Copy);
    reflectField<SourceError>(cls.cls(), "subject", [](const SourceError& e) { return Any(e.subject()); });
}

rt::Ref<NSDictionary> SourceError::errorUserInfo() const
{
    auto info = NSMutableDictionary::dictionary();
    addBaseUserInfo(*info);
    addCause(*info);
    if (m_subject)
        info->setObject(nsText(*m_subject), "subject");
    return info;
}

// ---- AggregateError ---------------------------------------------------------------------------

RT_IMPLEMENT(AggregateError)
{
    cls.method<&AggregateError::initWithErrors>("initWithErrors:");
    cls.method<&AggregateError::initWithErrors_message>("initWithErrors:message:");
    cls.method<&AggregateError::initWithErrors_message_options>("init:::");
    cls.property<&AggregateError::errors, &AggregateError::setErrors>("errors", rt::Ownership::Strong);
    reflectField<AggregateError>(
        cls.cls(), "errors", [](const AggregateError& e) { return errorList(e.errors()); });
}

AggregateError::AggregateError(ErrorList errors, String message)
    : ZYLError(std::move(message))
    , m_errors { std::move(errors) }
{
}

rt::Ref<AggregateError> AggregateError::initWithErrors(ErrorList errors)
{
    m_errors = std::move(errors);
    return rt::Ref<AggregateError>(this);
}

rt::Ref<AggregateError> AggregateError::initWithErrors_message(ErrorList errors, String message)
{
    m_errors = std::move(errors);
    setMessage(std::move(message));
    return rt::Ref<AggregateError>(this);
}

rt::Ref<AggregateError> AggregateError::initWithErrors_message_options(
    ErrorList errors, String message, rt::Id options)
{
    initWithErrors_message(std::move(errors), std::move(message));
    causeFromOptions(options.get());
    return rt::Ref<AggregateError>(this);
}

// ---- KivAggregateError ------------------------------------------------------------------------

RT_IMPLEMENT(KivAggregateError)
{
    cls.method<&KivAggregateError::initWithErrors>("init:");
    cls.method<&KivAggregateError::initWithErrors_message>("initWithErrors:message:");
    cls.method<&KivAggregateError::initWithErrors_message_options>("init:::");
    cls.property<&KivAggregateError::errors, &KivAggregateError::setErrors>("errors", rt::Ownership::Strong);
    reflectField<KivAggregateError>(
        cls.cls(), "errors", [](const KivAggregateError& e) { return errorList(e.errors()); });
}

KivAggregateError::KivAggregateError(ErrorList errors, String message)
    : m_errors { std::move(errors) }
{
    setMessage(std::move(message));
}

rt::Ref<KivAggregateError> KivAggregateError::initWithErrors(ErrorList errors)
{
    m_errors = std::move(errors);
    return rt::Ref<KivAggregateError>(this);
}

rt::Ref<KivAggregateError> KivAggregateError::initWithErrors_message(ErrorList errors, String message)
{
    m_errors = std::move(errors);
    setMessage(std::move(message));
    return rt::Ref<KivAggregateError>(this);
}

rt::Ref<KivAggregateError> KivAggregateError::initWithErrors_message_options(
    ErrorList errors, String message, rt::Id options)
{
    initWithErrors_message(std::move(errors), std::move(message));
    causeFromOptions(options.get());
    return rt::Ref<KivAggregateError>(this);
}

rt::Ref<NSDictionary> KivAggregateError::errorUserInfo() const
{
    auto info = NSMutableDictionary::dictionary();
    addBaseUserInfo(*info);
    addCause(*info);
    if (m_errors) {
        auto list = NSMutableArray::array();
        for (auto& e : *m_errors)
            list->addObject(e->errorUserInfo());
        info->setObject(list, "errors");
    }
    return info;
}

// ---- SyntaxError ------------------------------------------------------------------------------

RT_IMPLEMENT(SyntaxError)
{
    cls.method<&SyntaxError::initWithMessage>("initWithMessage:");
}

SyntaxError::SyntaxError(String message)
    : ZYLError(std::move(message))
{
    setName(u"SyntaxError");
}

rt::Ref<SyntaxError> SyntaxError::initWithMessage(rt::Ref<NSString> message)
{
    setMessage(text(message));
    setName(u"SyntaxError");
    return rt::Ref<SyntaxError>(this);
}

} // namespace zyl
