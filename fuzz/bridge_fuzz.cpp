// Feeds arbitrary message texts to the bridge entry of a frame, asynchronous and synchronous, with the
// echo plug-in behind it. Nothing may crash, hang or leak, whatever the page sends. Calls built from
// the input to features and methods that no plug-in has must each be answered with the failure
// record, or a page waiting on them would hang.
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/runtime/Message.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A web engine without a page: answers are evaluated nowhere.
class SilentEngine final : public H5WEWebEngine {
    RT_CLASS(SilentEngine, H5WEWebEngine)
public:
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nsstr(""), nullptr);
    }
};

RT_IMPLEMENT(SilentEngine) { }

std::mutex g_answersLock;
std::vector<std::string> g_answers;

void hearAnswers()
{
    setAnswerObserver([](const std::string&, const std::string& callbackId, const std::string& json) {
        if (callbackId != "fz")
            return;
        std::lock_guard guard(g_answersLock);
        g_answers.push_back(json);
    });
}

std::vector<std::string> takeAnswers()
{
    std::lock_guard guard(g_answersLock);
    return std::exchange(g_answers, {});
}

QNDCoreAppFrame* setUp()
{
    static rt::Ref<QNDCoreAppFrame> frame = [] {
        devlog::setSink([](std::string_view) {});
        static TemporaryApp app(
            R"({"id":"fuzz","launch_path":"index.html","features":{"Echo":"QNDEchoPlugin","Broken":"NoSuchClass","Plain":"NSString"}})",
            "<html></html>");
        auto frame = app.start("SilentEngine");
        hearAnswers();
        return frame;
    }();
    return frame.get();
}

// Every byte as a JSON escape, so any input makes a well-formed name.
std::string quoted(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out + "\"";
}

// The failure code a call must get; nothing when a plug-in takes the call (it answers itself) or
// the call is malformed (no answer can be addressed).
std::optional<PGCallFailure> expectedFailure(
    QNDCoreAppFrame* frame, std::string_view feature, std::string_view method)
{
    if (feature.empty() || method.empty())
        return std::nullopt;
    // Names arrive through JSON: each input byte became the character of that code.
    auto asText = [](std::string_view bytes) {
        std::u16string units;
        for (unsigned char c : bytes)
            units.push_back(c);
        return NSString::stringWithUTF16(std::move(units))->utf8();
    };
    std::string featureName = asText(feature), methodName = asText(method);
    if (featureName == "Broken" || featureName == "Plain")
        return PGCallFailure::NoPlugin;
    if (featureName != "Echo")
        return PGCallFailure::FeatureNotFound;
    auto plugin = frame->pluginForFeature("Echo");
    rt::SEL selector = rt::existingSel(methodName + ":");
    if (selector && rt::respondsTo(plugin.get(), selector))
        return std::nullopt;
    return PGCallFailure::MethodNotFound;
}

// Sends the input as a call (feature before the first newline, method after it; a leading 'E'
// means the echo feature and the rest is the method), alone and in a batch of two, and checks the
// answers.
void callByName(QNDCoreAppFrame* frame, std::string_view text)
{
    std::string_view feature, method;
    if (!text.empty() && text.front() == 'E') {
        feature = "Echo";
        method = text.substr(1);
    } else {
        size_t cut = text.find('\n');
        feature = text.substr(0, cut);
        method = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    }
    auto expected = expectedFailure(frame, feature, method);
    std::string call = "[" + quoted(feature) + "," + quoted(method) + ",[\"fz\"]]";
    takeAnswers();
    frame->handleScriptMessage(call);
    frame->handleScriptMessage("[" + call + "," + call + "]");
    if (!expected)
        return;
    // A background echo of an earlier input may land now; it is no failure record.
    std::vector<std::string> answers;
    for (auto& answer : takeAnswers()) {
        if (!answer.starts_with("{\"status\":1,"))
            answers.push_back(std::move(answer));
    }
    std::string record
        = "{\"status\":2,\"message\":{\"code\":" + std::to_string(static_cast<long long>(*expected)) + ",";
    bool each = answers.size() == 3;
    for (auto& answer : answers)
        each = each && answer.starts_with(record);
    if (!each) {
        std::fprintf(stderr, "call %s was not answered with %s once per call (%zu answers)\n", call.c_str(),
            record.c_str(), answers.size());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QNDCoreAppFrame* frame = setUp();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    frame->handleScriptMessage(text);
    frame->handleSyncScriptMessage(text);
    callByName(frame, text);
    dsp::runUntilIdle();
    return 0;
}
