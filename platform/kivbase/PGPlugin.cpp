#include "platform/kivbase/PGPlugin.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <utility>

namespace {
std::mutex g_observerLock;
AnswerObserver g_observer;
ObservedText g_observedText { ObservedText::With };

rt::Ref<NSData> textData(std::string_view text)
{
    return NSData::dataWithText(text);
}

std::string textOf(const NSString* text)
{
    return text ? text->utf8() : std::string();
}

void tellObserver(const QNDCoreAppFrame* frame, const std::string& callbackId, const std::string& json)
{
    std::lock_guard guard(g_observerLock);
    if (g_observer)
        g_observer(frame && frame->frameID() ? frame->frameID()->utf8() : std::string(), callbackId, json);
}

// Runs a plug-in's script method; what it raised (logged), or nothing.
template <class Call>
std::optional<std::string> raisedBy(const PGPlugin& plugin, rt::SEL selector, Call&& call)
{
    std::string raised;
    try {
        call();
        return std::nullopt;
    } catch (const rt::Exception& e) {
        raised = e.name() + ": " + e.reason();
    } catch (const std::exception& e) {
        raised = e.what();
    } catch (...) {
        raised = "an unknown exception";
    }
    NSLog("PGPlugin: " + std::string(rt::classNameOf(&plugin)) + " " + std::string(rt::selName(selector))
        + " raised " + raised);
    return raised;
}

// The asynchronous call whose plug-in method runs on this thread (PGRunningCall).
thread_local const PGMethod* t_runningCall = nullptr;

// Where an answer without a callback id goes while a call that left out an argument runs: the
// page's callback id at the end of the call's arguments (where such a call has it), else at their
// start (where `exec` puts it); nothing, with a line for the person running the program when the
// answer is a failure, when the call holds none.
rt::Ref<NSString> callbackIdOfRunningCall(const QNDCoreAppFrame* frame, std::string_view answerJSON)
{
    // Only a method that looked for an argument the call left out has lost its callback id; any
    // other answer without one is for a callback the page never gave (a listener it did not set).
    if (!t_runningCall || !t_runningCall->askedPastEnd())
        return nullptr;
    const PGMethod& call = *t_runningCall;
    size_t count = call.arguments() ? call.arguments()->count() : 0;
    if (auto found = pageCallbackIdAmong(call.arguments().get()))
        return found;
    std::string failure = failurePartOf(answerJSON);
    if (failure.empty())
        return nullptr;
    std::string last = "no arguments";
    if (count > 0) {
        auto value = call.getArgumentAtIndex(count - 1);
        auto text = rt::dynamicCast<NSString>(value);
        std::string shown
            = text ? "\"" + text->utf8().substr(0, 64) + "\"" : std::string(rt::classNameOf(value.get()));
        last = std::to_string(count) + " argument" + (count == 1 ? "" : "s") + ", the last " + shown;
    }
    devlog::note(devlog::oneLine(textOf(call.feature().get()) + "." + textOf(call.methodName().get())
        + " (frame " + (frame && frame->frameID() ? frame->frameID()->utf8() : std::string())
        + "): an answer found no callback id among the call's arguments (" + last
        + ": an argument is missing or of the wrong kind)" + failure));
    return nullptr;
}

std::string jsonText(const rt::Object* value)
{
    auto written = NSJSONSerialization::dataWithJSONObject(
        value, NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
    return written.ok() ? written.value() : std::string();
}
} // namespace

void setAnswerObserver(AnswerObserver observer, ObservedText text)
{
    std::lock_guard guard(g_observerLock);
    g_observer = std::move(observer);
    g_observedText = text;
}

void answerCallFailure(
    QNDCoreAppFrame* frame, const PGMethod& method, PGCallFailure code, const std::string& message)
{
    auto callbackId = rt::dynamicCast<NSString>(method.getArgumentAtIndex(0));
    if (!callbackId)
        return;
    std::string id = callbackId->utf8();
    std::string json = QNDPluginResult::resultWithStatusMessageToErrorObject(
        PGCommandStatus::Error, static_cast<long long>(code), nsstr(message))
                           ->toJSONString();
    if (frame)
        frame->deliverAnswer(id, json);
    tellObserver(frame, id, json);
}

std::string failurePartOf(std::string_view answerJSON)
{
    auto answer = NSJSONSerialization::JSONObjectWithData(answerJSON);
    auto record = answer.ok() ? rt::dynamicCast<NSDictionary>(answer.value()) : nullptr;
    auto status = record ? rt::dynamicCast<NSNumber>(record->objectForKey("status")) : nullptr;
    auto error = record ? rt::dynamicCast<NSDictionary>(record->objectForKey("message")) : nullptr;
    if (!status || status->longLongValue() != static_cast<long long>(PGCommandStatus::Error) || !error)
        return {};
    auto code = rt::dynamicCast<NSNumber>(error->objectForKey("code"));
    auto text = rt::dynamicCast<NSString>(error->objectForKey("message"));
    return ", a failure: " + (code ? std::to_string(code->longLongValue()) + " " : std::string())
        + (text ? text->utf8() : std::string());
}

PGRunningCall::PGRunningCall(const PGMethod& method)
    : m_outer { std::exchange(t_runningCall, &method) }
{
}

PGRunningCall::~PGRunningCall()
{
    t_runningCall = m_outer;
}

bool isPageCallbackId(const NSString* text)
{
    if (!text)
        return false;
    std::string id = text->utf8();
    constexpr std::string_view prefix = "vorn_cb_";
    return id.size() > prefix.size() && id.size() <= prefix.size() + 20 && id.starts_with(prefix)
        && std::all_of(id.begin() + prefix.size(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

rt::Ref<NSString> pageCallbackIdAmong(const NSArray* arguments)
{
    size_t count = arguments ? arguments->count() : 0;
    for (size_t index : { count - 1, size_t { 0 } }) {
        if (index >= count)
            continue;
        auto text = rt::dynamicCast<NSString>(arguments->objectAtIndexOrNil(index));
        if (isPageCallbackId(text.get()))
            return text;
    }
    return nullptr;
}

rt::Ref<NSString> callbackIdAt(const PGMethod& method, size_t index)
{
    if (auto text = rt::dynamicCast<NSString>(method.arguments()->objectAtIndexOrNil(index)))
        return text;
    return pageCallbackIdAmong(method.arguments().get());
}

void PGPlugin::answerBadArgument(std::string_view call, const NSArray* arguments, const rt::Id& callbackId,
    long long code, std::string fault)
{
    auto id = rt::dynamicCast<NSString>(callbackId);
    if (!id)
        id = pageCallbackIdAmong(arguments);
    if (id) {
        toErrorCallback(id, code, nsstr(fault));
        return;
    }
    auto frame = JSFrameContext();
    devlog::note(devlog::oneLine(std::string(call) + " (frame "
        + (frame && frame->frameID() ? frame->frameID()->utf8() : std::string()) + "): " + fault
        + ", and no callback id among the call's arguments hears it; nothing was done"));
}

bool PGPlugin::answerLeftOutArgument(
    std::string_view call, const NSArray* arguments, size_t index, long long code)
{
    if (rt::dynamicCast<NSString>(arguments ? arguments->objectAtIndexOrNil(index) : nullptr))
        return false;
    auto id = pageCallbackIdAmong(arguments);
    if (!id)
        return false;
    answerBadArgument(call, arguments, id, code,
        "an argument is missing: the callback id goes at index " + std::to_string(index));
    return true;
}

rt::Ref<PGPlugin> PGPlugin::initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app)
{
    setJSFrameContext(frame);
    setAppContext(app);
    return rt::Ref<PGPlugin>(this);
}

rt::SEL PGPlugin::scriptSelector(const PGMethod* method)
{
    if (!method || !method->methodName())
        return nullptr;
    // The selector of the name last found, on this thread: a page calls the same few methods over
    // and over, and finding the name takes a conversion, two texts and the selector table's lock.
    // Only names that have a selector are kept, and selectors live for good.
    thread_local std::u16string lastName;
    thread_local rt::SEL lastSelector = nullptr;
    rt::SEL selector = nullptr;
    if (lastSelector && method->methodName()->utf16() == lastName) {
        selector = lastSelector;
    } else {
        std::string name = method->methodName()->utf8();
        // The bridge's own entries are no script methods: a page calling them would recurse for good.
        if (name == "execMethod" || name == "syncExecMethod")
            return nullptr;
        // Method names come from pages: never intern them, or any page could grow the selector table.
        selector = rt::existingSel(name + ":");
        if (selector) {
            lastName = method->methodName()->utf16();
            lastSelector = selector;
        }
    }
    return selector && respondsToScriptSelector(selector) ? selector : nullptr;
}

bool PGPlugin::respondsToScriptSelector(rt::SEL selector) const
{
    // Kept with the selector for the class and set of methods last asked on this thread: three
    // method lookups a call otherwise. A class that answers respondsToSelector: itself is asked
    // every time, since its answer may change.
    thread_local const rt::Class* respondingClass = nullptr;
    thread_local uint64_t respondingEpoch = 0;
    thread_local rt::SEL respondingSelector = nullptr;
    const rt::Class* cls = isa();
    uint64_t epoch = rt::methodEpoch();
    if (selector == respondingSelector && cls == respondingClass && epoch == respondingEpoch)
        return true;
    if (!rt::respondsTo(this, selector))
        return false;
    static const rt::SEL respondsToSelector = rt::sel("respondsToSelector:");
    if (cls->lookup(respondsToSelector) == rt::Object::staticClass()->lookup(respondsToSelector)) {
        respondingClass = cls;
        respondingEpoch = epoch;
        respondingSelector = selector;
    }
    return true;
}

bool PGPlugin::execMethod(const rt::Ref<PGMethod>& method)
{
    rt::SEL selector = scriptSelector(method.get());
    if (!selector)
        return false;
    // A method of another shape (or one that raised) must not take the page's frame down, and
    // the page that called it hears that no answer will come.
    auto raised = raisedBy(*this, selector, [&] { rt::send(this, selector, method); });
    if (raised) {
        auto frame = JSFrameContext();
        answerCallFailure(frame.get(), *method, PGCallFailure::MethodRaised,
            "Method failed: " + textOf(method->feature().get()) + "." + method->methodName()->utf8() + ": "
                + *raised);
    }
    return true;
}

bool PGPlugin::reachesMethod(const PGMethod& method, PGCallKind)
{
    return scriptSelector(&method) != nullptr;
}

std::string PGPlugin::missedCallAdvice(const PGMethod& method, PGCallKind)
{
    if (!method.methodName())
        return {};
    std::string wanted = method.methodName()->utf8() + ":";
    auto sameLetters = [&](std::string_view name) {
        return name.size() == wanted.size()
            && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a))
                       == std::tolower(static_cast<unsigned char>(b));
               });
    };
    // Script methods are the one-argument selectors of the plug-in's own classes, not of the base.
    for (rt::Class* cls = isa(); cls && cls != PGPlugin::staticClass(); cls = cls->superclass()) {
        for (const rt::Method* found : cls->methods()) {
            std::string_view name = rt::selName(found->selector());
            if (sameLetters(name) && rt::respondsTo(this, found->selector()))
                return "did you mean " + std::string(name.substr(0, name.size() - 1)) + "?";
        }
    }
    return {};
}

rt::Ref<NSData> PGPlugin::syncExecMethod(const rt::Ref<PGMethod>& method)
{
    rt::SEL selector = scriptSelector(method.get());
    if (!selector)
        return nullptr;
    // A synchronous call that raised answers undefined, as one without data does.
    rt::Ref<NSData> data;
    raisedBy(*this, selector, [&] {
        rt::Object* receiver = this;
        const rt::Method* found = rt::resolveMethod(receiver, selector);
        if (found->returnLayout().family != rt::encoding::Family::Object)
            rt::send(receiver, selector, method);
        else
            data = rt::dynamicCast<NSData>(rt::send<rt::Id>(receiver, selector, method));
    });
    return data;
}

void PGPlugin::toCallback(const rt::Ref<NSString>& callbackId, std::string resultJSON)
{
    auto frame = JSFrameContext();
    toCallback(callbackId, std::move(resultJSON), frame.get());
}

void PGPlugin::toLatestCallback(const rt::Ref<NSString>& callbackId, PageAnswer answer)
{
    auto frame = JSFrameContext();
    toCallback(callbackId, std::move(answer), frame.get(), AnswerDelivery::Latest);
}

void PGPlugin::toCallback(const rt::Ref<NSString>& callbackId, std::string resultJSON,
    QNDCoreAppFrame* inWebview, AnswerDelivery delivery)
{
    toCallback(callbackId, PageAnswer::of(std::move(resultJSON)), inWebview, delivery);
}

void PGPlugin::toCallback(
    const rt::Ref<NSString>& givenId, PageAnswer answer, QNDCoreAppFrame* inWebview, AnswerDelivery delivery)
{
    rt::Ref<NSString> callbackId = givenId ? givenId : callbackIdOfRunningCall(inWebview, answer.json);
    if (!callbackId)
        return;
    std::string id = callbackId->utf8();
    // Only an observer needs the answer after it is handed over, so only then is it copied.
    std::optional<std::string> observed;
    {
        std::lock_guard guard(g_observerLock);
        if (g_observer)
            observed = g_observedText == ObservedText::With ? answer.inlineJSON() : answer.json;
    }
    // A closed or missing frame has no page left to answer.
    if (inWebview)
        inWebview->deliverAnswer(id, std::move(answer), delivery);
    // Observers hear of an answer once it is on its way, so whoever waits for one can then pump the
    // main loop and find it there.
    std::lock_guard guard(g_observerLock);
    if (g_observer && observed)
        g_observer(
            inWebview && inWebview->frameID() ? inWebview->frameID()->utf8() : std::string(), id, *observed);
}

void PGPlugin::toCallback(const rt::Ref<NSString>& callbackId, const rt::Ref<QNDPluginResult>& result)
{
    if (result)
        toCallback(callbackId, result->toJSONString());
}

void PGPlugin::toSucessCallback(
    const rt::Ref<NSString>& callbackId, rt::Ref<NSDictionary> json, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK, std::move(json));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toSucessCallback(const rt::Ref<NSString>& callbackId, QNDCoreAppFrame* inWebview,
    rt::Ref<NSDictionary> json, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK, std::move(json));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result->toJSONString(), inWebview);
}

void PGPlugin::toSucessCallbackWithString(
    const rt::Ref<NSString>& callbackId, rt::Ref<NSString> text, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageAsString(PGCommandStatus::OK, std::move(text));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toSucessCallbackWithInt(
    const rt::Ref<NSString>& callbackId, long long value, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, value);
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toSucessCallbackWithArray(
    const rt::Ref<NSString>& callbackId, rt::Ref<NSArray> array, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageAsArray(PGCommandStatus::OK, std::move(array));
    result->setKeepCallback(keep == KeepCallback::Yes);
    toCallback(callbackId, result);
}

void PGPlugin::toErrorCallback(const rt::Ref<NSString>& callbackId, long long code)
{
    toErrorCallback(callbackId, code, errorMsgWithCode(code));
}

void PGPlugin::toErrorCallback(
    const rt::Ref<NSString>& callbackId, long long code, rt::Ref<NSString> message, KeepCallback keep)
{
    auto result = QNDPluginResult::resultWithStatusMessageToErrorObject(
        PGCommandStatus::Error, code, std::move(message));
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
    case -2:
        text = "User cancelled";
        break;
    case -3:
        text = "Operation not supported";
        break;
    case -4:
        text = "Resource not found";
        break;
    case 7:
        text = "Operation in progress";
        break;
    case 8:
        text = "Access denied";
        break;
    case 10:
        text = "Limited access";
        break;
    case -5:
        // Shared by every plug-in that leaves -5 to the base: a write that failed (zip, bitmaps,
        // camera crops) as much as a media file that could not be opened or converted (audio).
        text = "File operation failed";
        break;
    default:
        text = "Unknown error";
        break;
    }
    return JZLocalizable::devLocalizedStringForKey(nsstr(text));
}

rt::Ref<NSData> PGPlugin::resultWithBool(bool value)
{
    return textData(value ? "true" : "false");
}
rt::Ref<NSData> PGPlugin::resultWithInt(long long value)
{
    return textData("number:" + std::to_string(value));
}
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
    if (text.empty())
        return resultWithNull();
    // Written once into the answer's bytes, not joined to its tag in a text of its own first.
    constexpr std::string_view kTag = "json:";
    std::vector<uint8_t> bytes;
    bytes.reserve(kTag.size() + text.size());
    bytes.insert(bytes.end(), kTag.begin(), kTag.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return rt::make<NSData>(std::move(bytes));
}
rt::Ref<NSData> PGPlugin::resultWithArray(const NSArray* array)
{
    return resultWithJSON(array);
}
rt::Ref<NSData> PGPlugin::resultWithNull()
{
    return textData("null:");
}
rt::Ref<NSData> PGPlugin::resultWithUndefined()
{
    return textData("undefined:");
}

namespace {
void callbackWithResult(PGPlugin* self, NSString* callbackId, NSString* json)
{
    self->toCallback(rt::Ref<NSString>(callbackId), json ? json->utf8() : std::string("null"));
}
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
