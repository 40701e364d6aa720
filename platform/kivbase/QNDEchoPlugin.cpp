#include "platform/kivbase/QNDEchoPlugin.h"

#include "platform/base/NSNumber.h"
#include "platform/kivbase/QNDCore.h"

namespace {
rt::Ref<NSString> callbackOf(PGMethod* method)
{
    return rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
}

long long integerOf(const rt::Id& value, long long fallback)
{
    auto number = rt::dynamicCast<NSNumber>(value);
    return number ? number->longLongValue() : fallback;
}

std::string jsonOf(PGCommandStatus status, const rt::Id& message, bool keep)
{
    auto result
        = QNDPluginResult::resultWithStatusMessage(status, message ? message : rt::Id(NSNull::null()));
    result->setKeepCallback(keep);
    return result->toJSONString();
}
} // namespace

void QNDEchoPlugin::echo(PGMethod* method)
{
    toCallback(callbackOf(method), jsonOf(PGCommandStatus::OK, method->getArgumentAtIndex(1), false));
}

void QNDEchoPlugin::fail(PGMethod* method)
{
    long long code = integerOf(method->getArgumentAtIndex(1), -1);
    auto message = rt::dynamicCast<NSString>(method->getArgumentAtIndex(2));
    // Without a message of its own, the failure carries the text of its code.
    if (message)
        toErrorCallback(callbackOf(method), code, message);
    else
        toErrorCallback(callbackOf(method), code);
}

void QNDEchoPlugin::repeat(PGMethod* method)
{
    auto callbackId = callbackOf(method);
    long long count = std::clamp<long long>(integerOf(method->getArgumentAtIndex(1), 0), 0, 1000);
    for (long long i = 1; i <= count; ++i)
        toCallback(callbackId, jsonOf(PGCommandStatus::OK, NSNumber::numberWithLongLong(i), true));
    toCallback(callbackId, jsonOf(PGCommandStatus::OK, NSNumber::numberWithLongLong(0), false));
}

void QNDEchoPlugin::background(PGMethod* method)
{
    rt::Ref<QNDEchoPlugin> self(this);
    rt::Ref<NSString> callbackId = callbackOf(method);
    rt::Id value = method->getArgumentAtIndex(1);
    QNDCore::runInBackgroudConcurrent([self, callbackId, value] {
        self->toCallback(callbackId, jsonOf(PGCommandStatus::OK, value, false));
    });
}

rt::Ref<NSData> QNDEchoPlugin::echoSync(PGMethod* method)
{
    rt::Id value = method->getArgumentAtIndex(0);
    if (!value || isNull(value.get()))
        return resultWithNull();
    if (auto text = rt::dynamicCast<NSString>(value))
        return resultWithString(text.get());
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return resultWithNubmer(number.get());
    return resultWithJSON(value.get());
}

rt::Ref<NSData> QNDEchoPlugin::nothingSync(PGMethod*)
{
    return nullptr;
}

RT_IMPLEMENT(QNDEchoPlugin)
{
    cls.method<&QNDEchoPlugin::echo>("echo:");
    cls.method<&QNDEchoPlugin::fail>("fail:");
    cls.method<&QNDEchoPlugin::repeat>("repeat:");
    cls.method<&QNDEchoPlugin::background>("background:");
    cls.method<&QNDEchoPlugin::echoSync>("echoSync:");
    cls.method<&QNDEchoPlugin::nothingSync>("nothingSync:");
}
