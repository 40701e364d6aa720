// Comments and option values from a page into one player with its scrolling-comment layer, on a
// fake media engine and the virtual clock, in a fresh application per input. The first byte's
// bits make the player: 1 comments allowed ("enable-danmu"), 2 autoplay; the rest is a JSON array:
// the first element, when it is an object, is merged into the player's creation styles; then
//     ["send", comment]       VideoPlayer_sendDanmu with the value as the comment
//     ["list", value]         VideoPlayer_setOptions with {"danmu-list": value}
//     ["options", value]      VideoPlayer_setOptions with the value as it is
//     ["play"] ["pause"]      the page's play and pause
//     ["layer", n]            the comment layer: 0 play, 1 pause, 2 one refresh, 3 destroy
//     ["size", w, h]          the player's frame (each side modulo 4000)
//     ["tick", ms]            moves the virtual clock (at most 20 s a step)
//     ["engine", n]           the fake engine reports report n (as the video target's)
// Nothing may crash, every answer must be a result record, and every comment on screen must sit
// where its time puts it: a finite place on its line, its cell as wide as its width, within the
// layer's width.
#include "fuzz/EngineReports.h"
#include "fuzz/PageFuzzEngine.h"
#include "fuzz/PageSteps.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/runtime/Message.h"
#include "plugins/video/H5VideoPlayView.h"
#include "plugins/video/PGVideo.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class CommentFuzzEngine final : public PageFuzzEngine {
    RT_CLASS(CommentFuzzEngine, PageFuzzEngine)
public:
    CommentFuzzEngine()
        : PageFuzzEngine({ 375, 812 })
    {
    }
};

RT_IMPLEMENT(CommentFuzzEngine) { }

void commentFuzzFail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "video_comments_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void callVideo(QNDCoreAppFrame& frame, const char* name, std::vector<rt::Id> arguments)
{
    auto plugin = frame.pluginForFeature("Video");
    if (!plugin)
        return;
    plugin->execMethod(
        PGMethod::method(nsstr("Video"), nsstr(name), rt::make<NSArray>(arguments), frame.frameID()));
}

rt::Ref<H5VideoPlayView> commentFuzzPlayer(QNDCoreAppFrame& frame)
{
    auto video = rt::dynamicCast<PGVideo>(frame.pluginForFeature("Video"));
    auto context = video ? video->contextForUid("p") : nullptr;
    return context ? context->videoPlayView() : nullptr;
}

// Every comment on screen where the layer's clock puts it.
void checkShownComments(QNDCoreAppFrame& frame)
{
    auto view = commentFuzzPlayer(frame);
    auto manager = view ? view->danmakuManager() : nullptr;
    auto overlay = manager ? manager->danmakuView() : nullptr;
    if (!overlay)
        return;
    for (auto& shown : overlay->shown()) {
        std::string detail = "time " + std::to_string(shown.comment->time) + ", width "
            + std::to_string(shown.width) + ", line " + std::to_string(shown.line);
        if (!std::isfinite(shown.comment->time) || !std::isfinite(shown.width) || shown.width < 0)
            commentFuzzFail("a comment on screen without a finite time or width", detail);
        // A layer made shorter keeps its comments on their lines, the lines below its edge clipped.
        if (shown.line < 0)
            commentFuzzFail("a comment on no line of the layer", detail);
        if (!shown.cell)
            continue;
        CGRect cell = shown.cell->frame();
        if (!std::isfinite(cell.origin.x) || cell.origin.y != 30.0 * double(shown.line)
            || cell.size.width != shown.width)
            commentFuzzFail("a comment's cell out of place", detail);
        if (cell.origin.x > overlay->bounds().size.width || cell.origin.x + cell.size.width < -1e-6)
            commentFuzzFail("a comment's cell off the layer while on screen", detail);
    }
}

void runCommentStep(QNDCoreAppFrame& frame, const NSArray& step)
{
    auto word = rt::dynamicCast<NSString>(step.objectAtIndexOrNil(0));
    if (!word)
        return;
    std::string what = word->utf8();
    rt::Id value = step.objectAtIndexOrNil(1);
    // A step without its value sends null, as a page that leaves the value out.
    if (!value)
        value = rt::Id(NSNull::null());
    auto number = rt::dynamicCast<NSNumber>(value);
    long long n = number ? number->longLongValue() : 0;
    auto uid = rt::Id(nsstr("p"));
    if (what == "send") {
        callVideo(frame, "VideoPlayer_sendDanmu", { uid, value });
    } else if (what == "list") {
        callVideo(frame, "VideoPlayer_setOptions",
            { uid, NSDictionary::dictionary({ { nsstr("danmu-list"), value } }) });
    } else if (what == "options") {
        callVideo(frame, "VideoPlayer_setOptions", { uid, value });
    } else if (what == "play" || what == "pause") {
        callVideo(frame, what == "play" ? "VideoPlayer_play" : "VideoPlayer_pause", { uid });
    } else if (what == "layer") {
        auto view = commentFuzzPlayer(frame);
        auto manager = view ? view->danmakuManager() : nullptr;
        if (!manager)
            return;
        switch (static_cast<unsigned long long>(n) % 4) {
        case 0:
            manager->play();
            break;
        case 1:
            manager->pause();
            break;
        case 2:
            if (manager->danmakuView())
                manager->danmakuView()->refresh();
            break;
        default:
            manager->destroy();
            break;
        }
    } else if (what == "size") {
        auto height = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(2));
        if (auto view = commentFuzzPlayer(frame)) {
            double w = double(static_cast<unsigned long long>(n) % 4000);
            double h = double(static_cast<unsigned long long>(height ? height->longLongValue() : 0) % 4000);
            view->setFrame({ {}, { w, h } });
        }
    } else if (what == "tick") {
        dsp::advance(std::chrono::milliseconds(static_cast<unsigned long long>(n) % 20000));
    } else if (what == "engine") {
        reportOnNewestEngine(n);
    }
    // Whatever the page sent is measured off the main thread: let it arrive before looking.
    if (auto view = commentFuzzPlayer(frame);
        view && view->danmakuManager() && view->danmakuManager()->danmakuView())
        view->danmakuManager()->danmakuView()->waitUntilMeasured();
    dsp::runUntilIdle();
    checkShownComments(frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    preparePageFuzz("CommentFuzzEngine", "video_comments_fuzz");
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    FakeMediaEngine::MakerScope fakes;
    {
        AppManifest manifest;
        manifest.id = "fuzz";
        // The package's folder, so that the page's "_www/" address makes an engine (a fake one,
        // which opens nothing).
        static const std::string package = [] {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/video-comments-fuzz-XXXXXX";
            char* made = ::mkdtemp(pattern.data());
            return std::string(made ? made : "/tmp");
        }();
        manifest.folder = package;
        manifest.features.push_back({ "Video", "PGVideo", nullptr });
        auto app = QNDCoreAppContext::contextWithManifest(manifest);
        auto frame = QNDCoreAppFrame::frameWithID(nsstr("launch"), app, "CommentFuzzEngine");
        app->appWindow()->addFrame(frame);
        app->appWindow()->showFrame(frame);

        auto styles = rt::make<NSMutableDictionary>();
        styles->setObject(nsstr("_www/clip.mp4"), nsstr("src"));
        styles->setObject(NSNumber::numberWithBool(data[0] & 1), nsstr("enable-danmu"));
        styles->setObject(NSNumber::numberWithBool(data[0] & 2), nsstr("autoplay"));
        size_t first = 0;
        if (auto given = rt::dynamicCast<NSDictionary>(steps->objectAtIndexOrNil(0))) {
            auto keys = given->allKeys();
            for (auto& key : keys->items())
                styles->setObject(given->objectForKey(key.get()), key);
            first = 1;
        }
        auto rectangle = rt::make<NSArray>(std::vector<rt::Id> { NSNumber::numberWithInt(0),
            NSNumber::numberWithInt(0), NSNumber::numberWithInt(320), NSNumber::numberWithInt(180) });
        callVideo(*frame, "VideoPlayer", { nsstr("p"), rectangle, styles });
        dsp::runUntilIdle();
        for (size_t i = first; i < steps->count() && i < first + 64; ++i) {
            if (auto step = rt::dynamicCast<NSArray>(steps->objectAtIndexOrNil(i)))
                runCommentStep(*frame, *step);
        }
        dsp::runUntilIdle();
        for (auto& registered : app->appWindow()->registeredFrames())
            registered->close();
    }
    dsp::runUntilIdle();
    return 0;
}
