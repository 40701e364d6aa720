// Arbitrary page arguments for every script method of the video plug-in, on fake media engines and
// the virtual clock, in a fresh application per input. The input (after a first byte that is the
// uid players are made under, modulo 4) is a JSON array of steps:
//     [method, arg1, arg2, ...]   a call from the page: a number as method picks from the table
//                                 below, anything else is taken as it is; arguments go as given,
//                                 except that a number first argument picks one of four uids
//     ["tick", ms]                moves the virtual clock (at most 20 s a step)
//     ["engine", n]               the newest fake engine reports report n (prepared, stalled,
//                                 play-through, playing, paused, interrupted, ended, error, exited)
//     ["frame", n]                the frame is hidden (0), shown (1) or closed (2)
// Nothing may crash; every answer must be a result record; getVideoPlayerById must answer a JSON
// object with "uid" and "name".
#include "fuzz/EngineReports.h"
#include "fuzz/PageFuzzEngine.h"
#include "fuzz/PageSteps.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/runtime/Message.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class VideoFuzzEngine final : public PageFuzzEngine {
    RT_CLASS(VideoFuzzEngine, PageFuzzEngine)
public:
    VideoFuzzEngine()
        : PageFuzzEngine({ 100, 200 })
    {
    }
};

RT_IMPLEMENT(VideoFuzzEngine) { }

constexpr std::array<const char*, 18> kVideoFuzzMethods { "VideoPlayer", "VideoPlayer_play",
    "VideoPlayer_pause", "VideoPlayer_stop", "VideoPlayer_close", "VideoPlayer_show", "VideoPlayer_hide",
    "VideoPlayer_showStatusBar", "VideoPlayer_hideStatusBar", "VideoPlayer_seek", "VideoPlayer_playbackRate",
    "VideoPlayer_sendDanmu", "VideoPlayer_requestFullScreen", "VideoPlayer_exitFullScreen",
    "VideoPlayer_setOptions", "VideoPlayer_addEventListener", "resize", "getVideoPlayerById" };
constexpr std::array<const char*, 4> kVideoFuzzUids { "a", "b", "c", "" };

void videoFuzzFail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "video_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void runStep(QNDCoreAppFrame& frame, const NSArray& step)
{
    rt::Id head = step.objectAtIndexOrNil(0);
    auto word = rt::dynamicCast<NSString>(head);
    auto number = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(1));
    long long n = number ? number->longLongValue() : 0;
    if (word && word->utf8() == "tick") {
        dsp::advance(std::chrono::milliseconds(static_cast<unsigned long long>(n) % 20000));
        return;
    }
    if (word && word->utf8() == "engine") {
        reportOnNewestEngine(n);
        return;
    }
    if (word && word->utf8() == "frame") {
        auto hook = std::array { "onAppFrameDidHidden:", "onAppFrameDidShow:", "onAppFrameWillClose:" };
        if (auto plugin = frame.pluginForFeature("Video"))
            rt::send(plugin, rt::sel(hook[static_cast<unsigned long long>(n) % 3]), &frame);
        return;
    }
    rt::Id name = head;
    if (auto index = rt::dynamicCast<NSNumber>(head))
        name = nsstr(kVideoFuzzMethods[static_cast<unsigned long long>(index->longLongValue())
            % kVideoFuzzMethods.size()]);
    std::vector<rt::Id> arguments;
    for (size_t i = 1; i < step.count(); ++i)
        arguments.push_back(step.objectAtIndexOrNil(i));
    if (!arguments.empty()) {
        if (auto index = rt::dynamicCast<NSNumber>(arguments[0]))
            arguments[0] = nsstr(kVideoFuzzUids[static_cast<unsigned long long>(index->longLongValue()) % 4]);
    }
    auto plugin = frame.pluginForFeature("Video");
    if (!plugin)
        return;
    auto text = rt::dynamicCast<NSString>(name);
    auto method = PGMethod::method(nsstr("Video"), text, rt::make<NSArray>(arguments), frame.frameID());
    if (text && text->utf8() == "getVideoPlayerById") {
        auto data = plugin->syncExecMethod(method);
        std::string_view answer = data ? data->view() : std::string_view();
        auto parsed = answer.starts_with("json:") ? NSJSONSerialization::JSONObjectWithData(answer.substr(5))
                                                  : NSJSONSerialization::JSONObjectWithData("x");
        auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
        if (!record || !rt::dynamicCast<NSString>(record->objectForKey("uid"))
            || !rt::dynamicCast<NSString>(record->objectForKey("name")))
            videoFuzzFail("a lookup answer without uid and name", std::string(answer));
        return;
    }
    plugin->execMethod(method);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    preparePageFuzz("VideoFuzzEngine", "video_fuzz");
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    FakeMediaEngine::MakerScope fakes;
    runStepsOnLaunchFrame(*steps, "Video", "PGVideo", "VideoFuzzEngine", runStep);
    dsp::runUntilIdle();
    return 0;
}
