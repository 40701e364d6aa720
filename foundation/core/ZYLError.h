// Script errors: the base error of compiled typed-script code with the script's fields (name,
// message, cause, stack) and the platform error's (domain, code, user info), its subclasses, the
// thrown form of any error, and ZYLTrycatch.
//
// Compiled code throws `zyl::Thrown`, whose payload is the error value of any type (a ZYLError, a
// platform NSError, an opaque error value); `Thrown::make(error)` and `throwError(error)` are the
// usual ways. Every class is registered with the class runtime under its own name with the
// constructor and accessor selectors that code knowing only the runtime uses.
#pragma once

#include "foundation/core/Any.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/runtime/Declare.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

class NSDictionary;
class NSError;
class NSMutableDictionary;
class NSNumber;
class NSString;

namespace zyl {

// An error in flight. The payload is never absent.
class Thrown final : public std::exception {
public:
    explicit Thrown(Any error);
    const Any& error() const { return m_error; }
    // The thrown error's localized description, UTF-8.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Any m_error;
    std::string m_what;
};

// The localized description of any error value: a script error's message (the platform's generic
// text when it is empty), an NSError's localized description, a C++ exception's what(), else the
// platform's generic text for the value's type.
std::string localizedDescription(const Any& error);

class ZYLError : public rt::Object {
    RT_CLASS(ZYLError, rt::Object)
public:
    ZYLError() = default;
    explicit ZYLError(String message);

    // The runtime's constructors (alloc, then one of these).
    rt::Ref<ZYLError> init();
    rt::Ref<ZYLError> initWithMessage(rt::Ref<NSString> message);
    // Any thrown error: a script error keeps its message, code, domain, user info and cause.
    rt::Ref<ZYLError> initWithError(rt::Id error);
    rt::Ref<ZYLError> initWithMessage_options(rt::Ref<NSString> message, rt::Id options);

    static rt::Ref<ZYLError> make(String message) { return rt::make<ZYLError>(std::move(message)); }
    // The conversion of any thrown value (initWithError: for values of any type).
    static rt::Ref<ZYLError> fromError(const Any& error);

    const String& domain() const { return m_domain; }
    void setDomain(String v) { m_domain = std::move(v); }
    // Never nothing (setting nothing gives the empty map).
    rt::Ref<NSDictionary> userInfo() const { return m_userInfo; }
    void setUserInfo(rt::Ref<NSDictionary> v);
    // Never nothing (setting nothing gives 0).
    rt::Ref<NSNumber> code() const { return m_code; }
    void setCode(rt::Ref<NSNumber> v);
    const String& message() const { return m_message; }
    void setMessage(String v) { m_message = std::move(v); }
    const String& name() const { return m_name; }
    void setName(String v) { m_name = std::move(v); }
    rt::Ref<ZYLError> cause() const { return m_cause; }
    void setCause(rt::Ref<ZYLError> v) { m_cause = std::move(v); }
    String stack() const { return {}; }

    static std::string errorDomain() { return "QuorbitZYLFoundation.ZYLError"; }
    long errorCode() const;
    // Built fresh on each read, by the receiver's class.
    virtual rt::Ref<NSDictionary> errorUserInfo() const;
    // "the error name is <name>, message is <message>".
    String toString() const;
    // The platform error object this error bridges to.
    rt::Ref<NSError> toNSError() const;

    std::string describe() const override;

protected:
    // The six entries every script error shows, and "cause" when there is one.
    void addBaseUserInfo(NSMutableDictionary& info) const;
    void addCause(NSMutableDictionary& info) const;
    void causeFromOptions(const rt::Object* options);

private:
    String m_domain;
    // Never nothing: code that reads them through the runtime expects the empty map and 0.
    rt::Ref<NSDictionary> m_userInfo { NSDictionary::dictionary({}) };
    rt::Ref<NSNumber> m_code { NSNumber::numberWithLongLong(0) };
    String m_message;
    String m_name { u"Error" };
    rt::Ref<ZYLError> m_cause;
};

// The errors an aggregate error carries, or nothing (nil to the runtime, unlike an empty list).
using ErrorList = std::optional<std::vector<rt::Ref<ZYLError>>>;

// What a typed-script API answers about a failed call.
class AsyncApiResult {
public:
    virtual ~AsyncApiResult() = default;
    virtual const String& errMsg() const = 0;
    virtual void setErrMsg(String) = 0;
};

// An API error as typed-script APIs describe one.
class IKivError : public AsyncApiResult {
public:
    virtual rt::Ref<NSNumber> errCode() const = 0;
    virtual void setErrCode(rt::Ref<NSNumber>) = 0;
    virtual const String& errSubject() const = 0;
    virtual void setErrSubject(String) = 0;
    virtual const Any& data() const = 0;
    virtual void setData(Any) = 0;
    virtual rt::Ref<ZYLError> errorCause() const = 0;
    virtual void setErrorCause(rt::Ref<ZYLError>) = 0;
};

// An API error with subject, code, message and data.
class KivError final : public ZYLError, public IKivError {
    RT_CLASS(KivError, ZYLError)
public:
    KivError() = default;
    KivError(String errSubject, rt::Ref<NSNumber> errCode, String errMsg, Any data = {});

    // init::::: (subject, code, message, data or nothing, options or nothing).
    rt::Ref<KivError> initWithSubject(
        String errSubject, rt::Ref<NSNumber> errCode, String errMsg, Any data, rt::Id options);

    const String& errSubject() const override { return m_errSubject; }
    void setErrSubject(String v) override { m_errSubject = std::move(v); }
    rt::Ref<NSNumber> errCode() const override { return m_errCode; }
    void setErrCode(rt::Ref<NSNumber> v) override;
    const String& errMsg() const override { return m_errMsg; }
    void setErrMsg(String v) override { m_errMsg = std::move(v); }
    const Any& data() const override { return m_data; }
    void setData(Any v) override { m_data = std::move(v); }
    rt::Ref<ZYLError> errorCause() const override { return cause(); }
    void setErrorCause(rt::Ref<ZYLError> v) override { setCause(std::move(v)); }

    rt::Ref<NSDictionary> errorUserInfo() const override;

private:
    String m_errSubject;
    rt::Ref<NSNumber> m_errCode { NSNumber::numberWithLongLong(0) };
    String m_errMsg;
    Any m_data;
};

class SourceError : public ZYLError {
    RT_CLASS(SourceError, ZYLError)
public:
    SourceError() = default;
    const std::optional<String>& subject() const { return m_subject; }
    void setSubject(std::optional<String> v) { m_subject = std::move(v); }
    rt::Ref<NSDictionary> errorUserInfo() const override;

private:
    std::optional<String> m_subject;
};

class AggregateError final : public ZYLError {
    RT_CLASS(AggregateError, ZYLError)
public:
    AggregateError() = default;
    AggregateError(ErrorList errors, String message = {});

    rt::Ref<AggregateError> initWithErrors(ErrorList errors);
    rt::Ref<AggregateError> initWithErrors_message(ErrorList errors, String message);
    rt::Ref<AggregateError> initWithErrors_message_options(ErrorList errors, String message, rt::Id options);

    const ErrorList& errors() const { return m_errors; }
    void setErrors(ErrorList v) { m_errors = std::move(v); }

private:
    ErrorList m_errors;
};

class KivAggregateError final : public SourceError {
    RT_CLASS(KivAggregateError, SourceError)
public:
    KivAggregateError() = default;
    KivAggregateError(ErrorList errors, String message = {});

    rt::Ref<KivAggregateError> initWithErrors(ErrorList errors);
    rt::Ref<KivAggregateError> initWithErrors_message(ErrorList errors, String message);
    rt::Ref<KivAggregateError> initWithErrors_message_options(
        ErrorList errors, String message, rt::Id options);

    const ErrorList& errors() const { return m_errors; }
    void setErrors(ErrorList v) { m_errors = std::move(v); }
    rt::Ref<NSDictionary> errorUserInfo() const override;

private:
    ErrorList m_errors;
};

class SyntaxError final : public ZYLError {
    RT_CLASS(SyntaxError, ZYLError)
public:
    SyntaxError() = default;
    // Named "SyntaxError"; made without a message it keeps the name "Error".
    explicit SyntaxError(String message);
    rt::Ref<SyntaxError> initWithMessage(rt::Ref<NSString> message);
};

// Throws `error` (never nothing) as compiled code does.
[[noreturn]] void throwError(Any error);

// Runs `body`; when it throws (a Thrown or any C++ exception), calls `handler` with a new ZYLError:
// for a thrown script error its conversion (message, code, domain, user info and cause kept), for
// anything else one whose message is the thrown error's localized description.
void ZYLTrycatch(const std::function<void()>& body, const std::function<void(rt::Ref<ZYLError>)>& handler);

} // namespace zyl
