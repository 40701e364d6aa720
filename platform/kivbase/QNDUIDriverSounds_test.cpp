#include "platform/kivbase/QNDUIDriverSounds.h"

#include "platform/kivbase/QNDUIDriverPhotos.h"

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AudioServices.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"

#include "platform/avfoundation/ToneWav_test.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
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
        auto text = NSJSONSerialization::dataWithJSONObject(
            reply.value().get(), NSJSONWritingOptions::SortedKeys | NSJSONWritingOptions::FragmentsAllowed);
        answer.json = text ? text.value() : std::string("(no JSON)");
    };
    action(call);
    // Answers come within the action's own time limit (at most a minute of the clock).
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 120s, [&] { return answered; })) << arguments;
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

namespace {

struct CameraPromptCase {
    const char* name;
    // The camera status before; NotDetermined with a prompt that waits for the driver.
    AVAuthorizationStatus status;
    // When the application asks for the camera, from the action's start; nothing: it never asks.
    std::optional<dsp::Clock::duration> requestAt;
    const char* arguments;
    // The status answered, or the failure.
    std::optional<long> answered;
    std::optional<UIKitDriverErrorCode> failure;
    // What the application's request heard; nothing when it is still waiting.
    std::optional<bool> heard;
};

const CameraPromptCase kCameraPromptCases[] = {
    { "GrantsTheWaitingRequest", AVAuthorizationStatusNotDetermined, 0ms,
        R"({"service": "camera", "answer": "grant"})", AVAuthorizationStatusAuthorized, std::nullopt, true },
    { "DeniesTheWaitingRequest", AVAuthorizationStatusNotDetermined, 0ms,
        R"({"service": "camera", "answer": "deny"})", AVAuthorizationStatusDenied, std::nullopt, false },
    { "WaitsForARequestMadeLater", AVAuthorizationStatusNotDetermined, 800ms,
        R"({"service": "camera", "answer": "grant", "timeout": 2})", AVAuthorizationStatusAuthorized,
        std::nullopt, true },
    { "NoRequestInTime", AVAuthorizationStatusNotDetermined, 3s,
        R"({"service": "camera", "answer": "grant", "timeout": 1})", std::nullopt,
        UIKitDriverErrorCode::NotFound, std::nullopt },
    // A decided permission shows no prompt: the request is answered without one.
    { "DecidedPermissionShowsNone", AVAuthorizationStatusDenied, 0ms,
        R"({"service": "camera", "answer": "grant", "timeout": 0.5})", std::nullopt,
        UIKitDriverErrorCode::NotFound, false },
    // Refused arguments answer nothing for the person: the prompt still waits.
    { "UnknownAnswer", AVAuthorizationStatusNotDetermined, 0ms,
        R"({"service": "camera", "answer": "limited"})", std::nullopt, UIKitDriverErrorCode::InvalidParameter,
        std::nullopt },
    { "NoAnswer", AVAuthorizationStatusNotDetermined, 0ms, R"({"service": "camera"})", std::nullopt,
        UIKitDriverErrorCode::InvalidParameter, std::nullopt },
    { "AnotherService", AVAuthorizationStatusNotDetermined, 0ms,
        R"({"service": "location", "answer": "grant"})", std::nullopt, UIKitDriverErrorCode::InvalidParameter,
        std::nullopt },
};

class UIDriverCameraPrompt : public ::testing::TestWithParam<CameraPromptCase> {
protected:
    UIDriverCameraPrompt()
    {
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
    }
    ~UIDriverCameraPrompt() override { AVCaptureDevice::resetForTests(); }

    dsp::VirtualClockScope m_clock;
};

} // namespace

TEST_P(UIDriverCameraPrompt, AnswersTheApplicationsRequestAsAPersonWould)
{
    const auto& param = GetParam();
    AVCaptureDevice::setCameraAuthorizationStatus(param.status);
    auto heard = std::make_shared<std::promise<bool>>();
    auto hearing = heard->get_future();
    auto request = [heard] {
        AVCaptureDevice::requestAccess(
            AVMediaTypeVideo, [heard](bool granted) { heard->set_value(granted); });
    };
    if (param.requestAt == dsp::Clock::duration::zero())
        request();
    else if (param.requestAt)
        dsp::performAfter(*param.requestAt, request);

    auto answer = performSoundsAction(&uikitdriver::answerPermissionPromptAction, param.arguments);
    EXPECT_EQ(answer.failure, param.failure);
    EXPECT_EQ(answer.json, param.answered ? std::optional(std::to_string(*param.answered)) : std::nullopt);
    if (param.heard) {
        EXPECT_EQ(hearing.get(), *param.heard);
    } else if (param.requestAt && *param.requestAt == dsp::Clock::duration::zero()) {
        EXPECT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
        EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get()),
            AVAuthorizationStatusNotDetermined);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UIDriverCameraPrompt, ::testing::ValuesIn(kCameraPromptCases),
    [](const auto& info) { return info.param.name; });
