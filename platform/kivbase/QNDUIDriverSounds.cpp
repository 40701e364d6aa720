#include "platform/kivbase/QNDUIDriverSounds.h"

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AudioServices.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/QNDUIDriverPlugin.h"

#include <functional>

namespace uikitdriver {

void systemSoundsAction(const UIKitDriverCall& call)
{
    auto list = NSMutableArray::array();
    for (const auto& play : av::systemSoundPlays()) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(NSNumber::numberWithUnsignedLongLong(play.soundID), "id");
        entry->setObject(nsstr(play.vibration ? std::string("vibrate") : play.file), "file");
        entry->setObject(NSNumber::numberWithDouble(
                             std::chrono::duration<double>(play.wallTime.time_since_epoch()).count()),
            "time");
        list->addObject(entry);
    }
    call.reply(rt::Id(list));
}

void answerCameraPermissionPrompt(const UIKitDriverCall& call)
{
    auto limit = call.limit();
    auto answer = call.text("answer");
    if (!limit || !answer)
        return call.reply(!limit ? limit.error() : answer.error());
    if (answer.value() != "grant" && answer.value() != "deny")
        return call.reply(UIKitDriverError { UIKitDriverErrorCode::InvalidParameter,
            "\"answer\" is \"grant\" or \"deny\" for the camera, not \"" + answer.value() + "\"" });
    bool granted = answer.value() == "grant";
    auto reply = call.reply;
    // The request that shows the prompt may come from a page script still to run.
    whenReady(dsp::Clock::now() + limit.value(), &AVCaptureDevice::hasPendingCameraPrompt,
        [reply, granted](bool waits) {
            // Answered here, on the main thread, as a person's tap would be; a prompt answered
            // meanwhile by the application's own test side counts as gone.
            if (!waits || !AVCaptureDevice::answerCameraPrompt(granted))
                return reply(UIKitDriverError {
                    UIKitDriverErrorCode::NotFound, "no camera permission prompt is shown" });
            auto status = AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get());
            reply(rt::Id(NSNumber::numberWithLongLong(status)));
        });
}

} // namespace uikitdriver
