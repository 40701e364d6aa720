// Arbitrary remote-notification user information (JSON, and the bytes as a page's callback id)
// through packaging and the delivery script, and arbitrary share message dictionaries through the
// message parser. The delivery script, run in a JavaScript context with a stand-in page library,
// must make exactly one call that carries the callback id, the type and the record as data (equal
// to the record's JSON), whatever the push or the page put in them.
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/javascriptcore/Context.h"
#include "plugins/services/PGPush.h"
#include "plugins/services/PGShare.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* kHarness = "var calls = []; var setTimeout = function (f) { f(); };"
                                 "var vorn = { push: { __Mkey__Push__: { execCallback_Push: function () {"
                                 "  calls.push(Array.prototype.slice.call(arguments)); } } } };";

void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "push_share_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void checkScript(const std::string& callbackId, const std::string& type, const NSDictionary* record)
{
    auto script = PGPush::callbackScript(callbackId, type, record);
    if (!script)
        return;
    auto recordJSON = NSJSONSerialization::dataWithJSONObject(record, NSJSONWritingOptions::SortedKeys);
    if (!recordJSON.ok())
        fail("a script for a record that is no JSON", *script);
    jsc::Context context;
    if (!context.evaluate(kHarness).ok())
        fail("the harness did not run", kHarness);
    auto ran = context.evaluate(*script);
    if (!ran.ok())
        fail("the delivery script failed", *script);
    auto expected = context.fromJSON(recordJSON.value());
    if (!expected.ok())
        fail("the record's JSON does not parse", recordJSON.value());
    auto global = context.globalObject();
    (void)global.set("expectedRecord", expected.value());
    (void)global.set("expectedId", context.makeString(callbackId));
    (void)global.set("expectedType", context.makeString(type));
    auto same = context.evaluate("calls.length === 1 && calls[0].length === 3 && calls[0][0] === expectedId "
                                 "&& calls[0][1] === expectedType"
                                 " && JSON.stringify(calls[0][2]) === JSON.stringify(expectedRecord)");
    if (!same.ok() || !same.value().toBoolean())
        fail("the script is not one call carrying the record as data", *script);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        devlog::setSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the page's callback id; the rest the notification's user information.
    size_t newline = input.find('\n');
    std::string callbackId(input.substr(0, std::min(newline, input.size())));
    std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);
    auto parsed = NSJSONSerialization::JSONObjectWithData(body, NSJSONReadingOptions::FragmentsAllowed);
    rt::Id message = parsed.ok() ? parsed.value() : rt::Id(nsstr(std::string(body)));
    for (const char* type : { "receive", "click" }) {
        bool silent = false;
        rt::Id payload;
        auto record = PGPush::packageApsMessage2JSPushMessage(message, type, &silent, &payload);
        if (PGPush::kivpush20(message.get()))
            record = PGPush::buildForceNotificationPayload(
                record.get(), rt::dynamicCast<NSDictionary>(message).get());
        checkScript(callbackId, type, PGPush::deliveryRecord(record.get()).get());
    }
    // The same bytes as a share message.
    if (auto share = PGShareMessage::msgWithDict(message)) {
        if (share->scene < 0 || share->scene > 2 || share->interface < 0 || share->interface > 2)
            fail("a share message word out of range", std::string(body));
    }
    return 0;
}
