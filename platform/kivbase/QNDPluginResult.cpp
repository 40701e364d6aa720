#include "platform/kivbase/QNDPluginResult.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"

rt::Ref<QNDPluginResult> QNDPluginResult::make(PGCommandStatus status, rt::Id message)
{
    auto result = rt::make<QNDPluginResult>();
    result->m_status = status;
    result->m_message = std::move(message);
    return result;
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatus(PGCommandStatus status)
{
    return make(status, nullptr);
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatus(
    PGCommandStatus status, rt::Ref<NSDictionary> message)
{
    return make(status, std::move(message));
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatusMessageAsString(
    PGCommandStatus status, rt::Ref<NSString> message)
{
    return make(status, std::move(message));
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatusMessageAsInt(
    PGCommandStatus status, long long message)
{
    return make(status, NSNumber::numberWithLongLong(message));
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatusMessageAsDouble(
    PGCommandStatus status, double message)
{
    return make(status, NSNumber::numberWithDouble(message));
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatusMessageAsArray(
    PGCommandStatus status, rt::Ref<NSArray> message)
{
    return make(status, std::move(message));
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatusMessage(PGCommandStatus status, rt::Id message)
{
    return make(status, std::move(message));
}

rt::Ref<QNDPluginResult> QNDPluginResult::resultWithStatusMessageToErrorObject(
    PGCommandStatus status, long long code, rt::Ref<NSString> message)
{
    return make(status,
        NSDictionary::dictionary({ { nsstr("code"), NSNumber::numberWithLongLong(code) },
            { nsstr("message"), message ? rt::Id(message) : rt::Id(nsstr("")) } }));
}

std::string QNDPluginResult::toJSONString() const
{
    std::string message = "null";
    if (m_message) {
        auto written = NSJSONSerialization::dataWithJSONObject(m_message.get(),
            NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
        // A message that is not JSON (a NaN, an object of another kind) must not break the page's
        // answer: it travels as null and the failure shows in the developer log.
        if (written.ok())
            message = written.value();
        else
            NSLog("QNDPluginResult: message is not JSON: " + written.error().message);
    }
    return std::string("{\"status\":") + std::to_string(static_cast<int>(m_status))
        + ",\"message\":" + message + ",\"keepCallback\":" + (m_keepCallback ? "true" : "false") + "}";
}

RT_IMPLEMENT(QNDPluginResult)
{
    cls.method<&QNDPluginResult::toJSONString>("toJSONString");
    cls.method<&QNDPluginResult::setKeepCallback>("setKeepCallback:");
}
