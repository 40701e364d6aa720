// Arbitrary attributes, updates, exported-method arguments and addresses for the video component
// of weex pages, on fake media engines and the virtual clock, in one running application. The
// input (after a first byte kept for later use) is a JSON array of steps:
//     ["make", attributes, styles, events]   a "video" element at the top level (events: the names
//                                            it listens to; anything else: all ten)
//     ["cover", n, styles]                   a "u-scalable" child of player n (modulo the players)
//     ["child", n]                           a plain child of player n, which it does not show
//     ["update", n, value]                   updateAttributes of player n (a non-object as nothing)
//     [n, method, argument]                  player n's exported method: a number picks one of the
//                                            ten, anything else is taken as its name
//     ["event", n, name, on]                 player n starts or stops listening
//     ["url", text]                          the address and poster conversions of `text`
//     ["remove", n], ["layout"], ["tick", ms], ["engine", n] (as the video target's)
// Nothing may crash. A converted address is the text itself or the file URL of an existing file
// inside the application's places; a converted poster is the text itself, the empty text or a
// system path inside them.
#include "fuzz/EngineReports.h"
#include "fuzz/PageSteps.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/PGWXVideoComponent.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class WeexVideoFuzzEngine final : public H5WEWebEngine {
    RT_CLASS(WeexVideoFuzzEngine, H5WEWebEngine)
public:
    void loadRequest(rt::Ref<NSURL>) override { }
};

RT_IMPLEMENT(WeexVideoFuzzEngine) { }

constexpr std::array<const char*, 10> kWeexVideoMethods { "play", "pause", "stop",
    "playbackRate:", "seek:", "sendDanmu:", "requestFullScreen:", "exitFullScreen", "hideStatusBar",
    "showStatusBar" };
constexpr std::array<const char*, 10> kWeexVideoEvents { "play", "pause", "ended", "timeupdate",
    "fullscreenchange", "waiting", "error", "fullscreenclick", "controlstoggle", "click" };

[[noreturn]] void weexVideoFuzzFail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "weex_video_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

QNDCoreAppContext& weexVideoApp()
{
    static rt::Ref<QNDCoreAppContext> app = [] {
        devlog::setSink([](std::string_view) {});
        static TemporaryApp package(R"({"id":"fuzz","launch_path":"index.html"})", "<html></html>");
        std::ofstream(package.appFolder() + "/clip.mp4") << "not a clip";
        std::filesystem::create_directories(package.appFolder() + "/sub");
        std::ofstream(package.appFolder() + "/sub/inner.mp4") << "not a clip";
        if (!package.start("WeexVideoFuzzEngine"))
            std::abort();
        auto started = QNDCore::Instance()->activeApp();
        std::string documents = started->appInfo()->documentPath()->utf8();
        std::filesystem::create_directories(documents);
        std::ofstream(documents + "/saved.mp4") << "not a clip";
        return started;
    }();
    return *app;
}

bool insideTheApplication(const std::string& path)
{
    return PTPathUtil::rootTypeOfPath(PTPathUtil::standardizingPath(path), &weexVideoApp())
        != PTRootType::None;
}

void checkAddresses(const NSString& text)
{
    std::string given = text.utf8();
    auto address = PGWXVideoComponent::convertVideoUrlString(&text);
    if (!address)
        weexVideoFuzzFail("no address for a text", given);
    if (address->utf8() != given) {
        auto url = NSURL::URLWithString(address->utf8());
        if (!url || !url->isFileURL())
            weexVideoFuzzFail("a changed address that is no file URL", given + " -> " + address->utf8());
        std::error_code error;
        if (!std::filesystem::is_regular_file(url->path(), error) || !insideTheApplication(url->path()))
            weexVideoFuzzFail("an address to no file of the application", given + " -> " + address->utf8());
    }
    auto poster = PGWXVideoComponent::posterPath(&text);
    if (!poster)
        weexVideoFuzzFail("no poster for a text", given);
    std::string posterText = poster->utf8();
    if (posterText != given && !posterText.empty() && !insideTheApplication(posterText))
        weexVideoFuzzFail("a poster outside the application", given + " -> " + posterText);
}

struct WeexVideoFuzzPage {
    rt::Ref<WXSDKInstance> instance { rt::make<WXSDKInstance>() };
    std::vector<std::string> players;

    WXComponentManager& manager() { return *instance->componentManager(); }
    std::string player(const rt::Id& index) const
    {
        auto number = rt::dynamicCast<NSNumber>(index);
        if (players.empty())
            return "none";
        return players[static_cast<unsigned long long>(number ? number->longLongValue() : 0)
            % players.size()];
    }

    void step(const NSArray& step)
    {
        rt::Id head = step.objectAtIndexOrNil(0);
        auto word = rt::dynamicCast<NSString>(head);
        std::string name = word ? word->utf8() : std::string();
        rt::Id first = step.objectAtIndexOrNil(1);
        rt::Id second = step.objectAtIndexOrNil(2);
        auto number = rt::dynamicCast<NSNumber>(first);
        long long n = number ? number->longLongValue() : 0;
        if (rt::dynamicCast<NSNumber>(head)) {
            rt::Id method = first;
            std::string selector;
            if (auto pick = rt::dynamicCast<NSNumber>(method))
                selector = kWeexVideoMethods[static_cast<unsigned long long>(pick->longLongValue()) % 10];
            else if (auto text = rt::dynamicCast<NSString>(method))
                selector = text->utf8();
            (void)manager().callComponentMethod(player(head), selector, second);
        } else if (name == "make") {
            std::vector<std::string> events;
            if (auto listed = rt::dynamicCast<NSArray>(step.objectAtIndexOrNil(3))) {
                for (size_t i = 0; i < listed->count(); ++i)
                    if (auto event = rt::dynamicCast<NSString>(listed->objectAtIndex(i)))
                        events.push_back(event->utf8());
            } else {
                events.assign(kWeexVideoEvents.begin(), kWeexVideoEvents.end());
            }
            auto made = manager().createComponent("video", rt::dynamicCast<NSDictionary>(second),
                rt::dynamicCast<NSDictionary>(first), events, instance, "", -1);
            if (made.component)
                players.push_back(made.component->ref()->utf8());
        } else if (name == "cover" || name == "child") {
            (void)manager().createComponent(name == "cover" ? "u-scalable" : "div",
                rt::dynamicCast<NSDictionary>(second), nullptr, {}, instance, player(first), -1);
        } else if (name == "update") {
            (void)manager().updateAttributes(player(first), rt::dynamicCast<NSDictionary>(second));
        } else if (name == "event") {
            auto event = rt::dynamicCast<NSString>(second);
            auto on = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(3));
            if (event && on && on->boolValue())
                (void)manager().addEvent(player(first), event->utf8());
            else if (event)
                (void)manager().removeEvent(player(first), event->utf8());
        } else if (name == "url") {
            if (auto text = rt::dynamicCast<NSString>(first))
                checkAddresses(*text);
        } else if (name == "remove") {
            (void)manager().removeComponent(player(first));
        } else if (name == "layout") {
            manager().layoutIfNeeded();
        } else if (name == "tick") {
            dsp::advance(std::chrono::milliseconds(static_cast<unsigned long long>(n) % 20000));
        } else if (name == "engine") {
            reportOnNewestEngine(n);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)weexVideoApp();
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    FakeMediaEngine::MakerScope fakes;
    {
        WeexVideoFuzzPage page;
        auto window = rt::make<UIView>();
        window->setFrame({ {}, { 375, 812 } });
        page.manager().rootView()->setFrame({ {}, { 375, 600 } });
        window->addSubview(page.manager().rootView());
        size_t count = 0;
        for (auto& item : steps->items()) {
            if (++count > 64)
                break;
            if (auto step = rt::dynamicCast<NSArray>(item))
                page.step(*step);
        }
        dsp::runUntilIdle();
        page.manager().removeAll();
    }
    dsp::runUntilIdle();
    return 0;
}
