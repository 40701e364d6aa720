#include "platform/kivbase/PGPlugin.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <mutex>

namespace {
std::mutex g_observerLock;
AnswerObserver g_observer;

rt::Ref<NSData> textData(std::string_view text)
{
    return NSData::dataWithText(text);
}

std::string jsonText(const rt::Object* value)
{
    auto written = NSJSONSerialization::dataWithJSONObject(value,
        NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
    return written.ok() ? written.value() : std::string();
}
} // namespace

void setAnswerObserver(AnswerObserver observer)
{
    std::lock_guard guard(g_observerLock);
    g_observer = std::move(observer);
}

rt::Ref<PGPlugin> PGPlugin::initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app)
{
    setJSFrameContext(frame);
    setAppContext(app);
    return rt::Ref<PGPlugin>(this);
}

bool PGPlugin::execMethod(const rt::Ref<PGMethod>& method)
{
    if (!method || !method->methodName())
        return false;
    // Method names come from pages: never intern them, or any page could grow the selector table.
    rt::SEL selector = rt::existingSel(method->methodName()->utf8() + ":");
    if (!selector || !rt::respondsTo(this, selector))
        return false;
    try {
        rt::send(this, selector, method);
    } catch (const rt::Exception& e) {
        // A method of another shape (or one that raised) must not take the page's frame down.
        NSLog("PGPlugin: " + std::string(rt::classNameOf(this)) + " " + std::string(rt::selName(selector)) + " raised " + e.name() + ": " + e.reason());
    }
    return true;
}

rt::Ref<NSData> PGPlugin::syncExecMethod(const rt::Ref<PGMethod>& method)
{
    if (!method || !method->methodName())
        return nullptr;
    rt::SEL selector = rt::existingSel(method->methodName()->utf8() + ":");
    if (!selector || !rt::respondsTo(this, selector))
        return nullptr;
    try {
        rt::Object* receiver = this;
        const rt::Method* found = rt::resolveMethod(receiver, selector);
        if (found->returnLayout().family != rt::encoding::Family::Object) {
            rt::send(receiver, selector, method);
            return nullptr;
        }
        return rt::dynamicCast<NSData>(rt::send<rt::Id>(receiver, selector, method));
    } catch (const rt::Exception& e) {
        NSLog("PGPlugin: " + std::string(rt::classNameOf(this)) + " " + std::string(rt::selName(selector)) + " raised " + e.name() + ": " + e.reason());
        return nullptr;
    }
}

void PGPlugin::toCallback(const rt::Ref<NSString>& callbackId, const std::string& resultJSON)
{
    auto frame = JSFrameContext();
    toCallback(callbackId, resultJSON, frame.get());
}

void PGPlugin::toLatestCallback(const rt::Ref<NSString>& callbackId, const std::string& resultJSON)
{
    auto frame = JSFrameContext();
    toCallback(callbackId, resultJSON, frame.get(), AnswerDelivery::Latest);
}

void PGPlugin::toCallback(const rt::Ref<NSString>& callbackId, const std::string& resultJSON, QNDCoreAppFrame* inWebview,
    AnswerDelivery delivery)
{
    if (!callbackId)
        return;
    std::string id = callbackId->utf8();
    // A closed or missing frame has no page left to answer.
    if (inWebview)
        inWebview->deliverAnswer(id, resultJSON, delivery);
    // Observers hear of an answer once it is on its way, so whoever waits for one can then pump the
    // main loop and find it there.
    std::lock_guard guard(g_observerLock);
    if (g_observer)
        g_observer(inWebview && inWebview->frameID() ? inWebview->frameID()->utf8() : std::string(), id, resultJSON);
}

void PGPlugin::toCallback(const rt::Ref<NSString>& callbackId, const rt::Ref<QNDPluginResult>& result)
{
    if (result)
        toCallback(callbackId, result->toJSONString());
}

void PGPlugin::toSucessCallback(const rt::Ref<NSString>& callbackId, rt::Ref<NSDictionary> json, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK, std::move(json));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toSucessCallback(const rt::Ref<NSString>& callbackId, QNDCoreAppFrame* inWebview, rt::Ref<NSDictionary> json,
    KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK, std::move(json));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result->toJSONString(), inWebview);
}

void PGPlugin::toSucessCallbackWithString(const rt::Ref<NSString>& callbackId, rt::Ref<NSString> text, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageAsString(PGCommandStatus::OK, std::move(text));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toSucessCallbackWithInt(const rt::Ref<NSString>& callbackId, long long value)
{
    toCallback(callbackId, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, value));
}

void PGPlugin::toSucessCallbackWithArray(const rt::Ref<NSString>& callbackId, rt::Ref<NSArray> array, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageAsArray(PGCommandStatus::OK, std::move(array));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toErrorCallback(const rt::Ref<NSString>& callbackId, long long code)
{
    toErrorCallback(callbackId, code, errorMsgWithCode(code));
}

void PGPlugin::toErrorCallback(const rt::Ref<NSString>& callbackId, long long code, rt::Ref<NSString> message, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageToErrorObject(PGCommandStatus::Error, code, std::move(message));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toErrorCallback(const rt::Ref<NSString>& callbackId, const NSError* error)
{
    if (!error) {
        toErrorCallback(callbackId, -1);
        return;
    }
    toErrorCallback(callbackId, error->code(), error->localizedDescription());
}

rt::Ref<NSString> PGPlugin::errorMsgWithCode(long long code)
{
    const char* text;
    switch (code) {
    case 1:
        text = "Not supported";
        break;
    case 2:
        text = "Invalid parameter";
        break;
    case 3:
        text = "Not found";
        break;
    case 4:
        text = "Operation failed";
        break;
    case 5:
        text = "No permission";
        break;
    default:
        text = "Unknown error";
        break;
    }
    return JZLocalizable::devLocalizedStringForKey(nsstr(text));
}

rt::Ref<NSData> PGPlugin::resultWithBool(bool value) { return textData(value ? "true" : "false"); }
rt::Ref<NSData> PGPlugin::resultWithInt(long long value) { return textData("number:" + std::to_string(value)); }
rt::Ref<NSData> PGPlugin::resultWithDouble(double value)
{
    auto number = NSNumber::numberWithDouble(value);
    std::string text = jsonText(number.get());
    // NaN and infinities have no JSON form; the page gets null rather than a broken value.
    return text.empty() ? resultWithNull() : textData("number:" + text);
}
rt::Ref<NSData> PGPlugin::resultWithNubmer(const NSNumber* number)
{
    if (!number)
        return resultWithNull();
    if (number->isBoolean())
        return resultWithBool(number->boolValue());
    std::string text = jsonText(number);
    return text.empty() ? resultWithNull() : textData("number:" + text);
}
rt::Ref<NSData> PGPlugin::resultWithString(const NSString* text)
{
    return text ? textData("string:" + text->utf8()) : resultWithNull();
}
rt::Ref<NSData> PGPlugin::resultWithJSON(const rt::Object* dictionary)
{
    if (!dictionary)
        return resultWithNull();
    std::string text = jsonText(dictionary);
    return text.empty() ? resultWithNull() : textData("json:" + text);
}
rt::Ref<NSData> PGPlugin::resultWithArray(const NSArray* array) { return resultWithJSON(array); }
rt::Ref<NSData> PGPlugin::resultWithNull() { return textData("null:"); }
rt::Ref<NSData> PGPlugin::resultWithUndefined() { return textData("undefined:"); }

namespace {
void callbackWithResult(PGPlugin* self, NSString* callbackId, NSString* json) { self->toCallback(rt::Ref<NSString>(callbackId), json ? json->utf8() : std::string("null")); }
} // namespace

RT_IMPLEMENT(PGPlugin)
{
    cls.method<&PGPlugin::initWithWebView>("initWithWebView:withAppContxt:");
    cls.method<&PGPlugin::JSFrameContext>("JSFrameContext");
    cls.method<&PGPlugin::appContext>("appContext");
    cls.method<&callbackWithResult>("toCallback:withReslut:");
    cls.method<&PGPlugin::errorMsgWithCode>("errorMsgWithCode:");
    cls.method<&PGPlugin::execMethod>("execMethod:");
    cls.method<&PGPlugin::syncExecMethod>("syncExecMethod:");
}
