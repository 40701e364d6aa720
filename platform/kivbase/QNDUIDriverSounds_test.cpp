#include "platform/kivbase/QNDUIDriverSounds.h"

#include "platform/avfoundation/AudioServices.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"

#include "platform/avfoundation/ToneWav_test.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// What one driver action answered, as JSON, or its failure code.
struct SoundsAnswer final {
    std::optional<std::string> json;
    std::optional<UIKitDriverErrorCode> failure;
};

// Runs `action` with `arguments` (JSON), then the main loop until it has answered.
SoundsAnswer performSoundsAction(void (*action)(const UIKitDriverCall&), std::string_view arguments)
{
    SoundsAnswer answer;
    bool answered = false;
    UIKitDriverCall call;
    call.arguments
        = rt::dynamicCast<NSDictionary>(NSJSONSerialization::JSONObjectWithData(arguments).value());
    call.reply = [&](UIKitDriverCall::Answer reply) {
        answered = true;
        if (!reply) {
            answer.failure = reply.error().code;
            return;
        }
        auto text
            = NSJSONSerialization::dataWithJSONObject(reply.value().get(), NSJSONWritingOptions::SortedKeys);
        answer.json = text ? text.value() : std::string("(no JSON)");
    };
    action(call);
    for (int turns = 0; !answered && turns < 10000; ++turns)
        dsp::runFor(10ms);
    EXPECT_TRUE(answered) << arguments;
    return answer;
}

} // namespace

TEST(UIDriverSystemSounds, ListsEveryPlayWithItsFileOrVibrateAndItsCalendarTime)
{
    dsp::VirtualClockScope clock;
    TemporaryFolder folder;
    av::clearSystemSoundPlays();
    EXPECT_EQ(performSoundsAction(&uikitdriver::systemSoundsAction, "{}").json, "[]");

    std::string path = folder.write("beep.wav", avtest::toneWav(0.1));
    SystemSoundID beep = 0;
    ASSERT_EQ(
        AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path).get(), &beep), kAudioServicesNoError);
    double start = std::chrono::duration<double>(dsp::Clock::wallNow().time_since_epoch()).count();
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    dsp::advance(1500ms);
    AudioServicesPlaySystemSound(beep);
    AudioServicesDisposeSystemSoundID(beep);

    auto time = [](double seconds) {
        auto text = NSJSONSerialization::dataWithJSONObject(
            NSNumber::numberWithDouble(seconds).get(), NSJSONWritingOptions::FragmentsAllowed);
        return text.value();
    };
    auto quoted
        = NSJSONSerialization::dataWithJSONObject(nsstr(path).get(), NSJSONWritingOptions::FragmentsAllowed)
              .value();
    EXPECT_EQ(performSoundsAction(&uikitdriver::systemSoundsAction, "{}").json,
        "[{\"file\":\"vibrate\",\"id\":4095,\"time\":" + time(start) + "},{\"file\":" + quoted
            + ",\"id\":" + std::to_string(beep) + ",\"time\":" + time(start + 1.5) + "}]");
    av::clearSystemSoundPlays();
}
