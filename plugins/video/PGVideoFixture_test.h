// What the video plug-in's tests share: an application whose feature "Video" is the plug-in, frames
// over a web engine without pages (a plain view stands for its scroll view), fake media engines on
// the virtual clock, script calls with arguments written as JSON, and every answer heard.
#pragma once

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/PagelessWebEngine_test.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/H5VideoPlayView.h"
#include "plugins/video/PGVideo.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// The application, the device, the screen, the system volume and the orientation bridge as a full
// screen test wants them at its start, and given back at its end (after the fixture's own
// tear-down, as a member).
class VideoScreenReset final {
public:
    VideoScreenReset()
    {
        UIApplication::resetForTests();
        resetBridge();
    }
    ~VideoScreenReset()
    {
        UIApplication::resetForTests();
        UIDevice::resetForTests();
        UIScreen::resetForTests();
        UIScreen::mainScreen()->setBrightness(0.5);
        // The volume indicator sets the system volume through its slider.
        AVAudioSession::sharedInstance()->setOutputVolume(m_outputVolume);
        resetBridge();
    }
    VideoScreenReset(const VideoScreenReset&) = delete;
    VideoScreenReset& operator=(const VideoScreenReset&) = delete;

    static void resetBridge()
    {
        JZKivBridge::setSupportOrientation(2);
        JZKivBridge::setTempOrientation(0);
        JZKivBridge::setHomeIndicatorAutoHidden(false);
        JZKivBridge::setDeviceInterfaceOrientation(0);
    }

private:
    float m_outputVolume { AVAudioSession::sharedInstance()->outputVolume() };
};

// One update of a player's pan, as the direction recogniser reports it: a began update starts a
// new gesture (a new recogniser in `pan`), the others continue the last one.
inline void panVideoStep(H5VideoPlayView& view, rt::Ref<H5UIDirectionGestureRecognizer>& pan,
    UIGestureRecognizerState state, unsigned long direction, CGPoint delta, CGPoint begin)
{
    if (state == UIGestureRecognizerStateBegan || !pan)
        pan = rt::make<H5UIDirectionGestureRecognizer>();
    pan->setState(state);
    pan->direction = direction;
    pan->delta = delta;
    pan->beginPressPoint = begin;
    view.directionGestureUpdate(pan.get());
}

// One answer a plug-in sent: the frame it went to, its callback id and its JSON.
struct VideoAnswer {
    std::string frame;
    std::string callbackId;
    std::string json;
};

class VideoPluginTest : public ::testing::Test {
protected:
    VideoPluginTest()
    {
        setAnswerObserver(
            [this](const std::string& frame, const std::string& callbackId, const std::string& json) {
                std::lock_guard guard(m_answersLock);
                m_answers.push_back({ frame, callbackId, json });
            });
        AppManifest manifest;
        manifest.id = "video";
        manifest.folder = m_folder / "www";
        m_folder.write("www/clip.mp4", "");
        manifest.features.push_back({ "Video", "PGVideo", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        m_app->appWindow()->setFrame({ {}, { 375, 812 } });
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("PagelessWebEngine");
    }
    ~VideoPluginTest() override
    {
        setAnswerObserver(nullptr);
        QNDCore::setWebEngineClassName(m_engineClass);
    }

    const rt::Ref<QNDCoreAppWindow>& window() { return m_app->appWindow(); }
    // A shown frame with that id.
    rt::Ref<QNDCoreAppFrame> frame(const char* id)
    {
        auto made = QNDCoreAppFrame::frameWithID(nsstr(id), m_app, "PagelessWebEngine");
        window()->addFrame(made);
        window()->showFrame(made);
        return made;
    }
    // The frame's instance of the feature.
    static rt::Ref<PGVideo> video(QNDCoreAppFrame& frame)
    {
        return rt::dynamicCast<PGVideo>(frame.pluginForFeature("Video"));
    }
    // A script call from the frame's page: the method and its arguments as JSON.
    static rt::Ref<PGMethod> method(
        QNDCoreAppFrame& frame, std::string_view name, std::string_view argumentsJSON)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(argumentsJSON);
        EXPECT_TRUE(parsed.ok()) << argumentsJSON;
        auto arguments = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
        return PGMethod::method(nsstr("Video"), nsstr(name), arguments, frame.frameID());
    }
    static bool call(QNDCoreAppFrame& frame, std::string_view name, std::string_view argumentsJSON)
    {
        return video(frame)->execMethod(method(frame, name, argumentsJSON));
    }
    static std::string syncCall(QNDCoreAppFrame& frame, std::string_view name, std::string_view argumentsJSON)
    {
        auto data = video(frame)->syncExecMethod(method(frame, name, argumentsJSON));
        return data ? std::string(data->view()) : std::string("(none)");
    }
    // A player "p" of frame `f` with listeners "p.<event>" for every event.
    void makePlayer(QNDCoreAppFrame& f, std::string_view stylesJSON = R"({"src": "_www/clip.mp4"})",
        std::string_view uid = "p", std::string_view rectangle = "[0, 0, 320, 180]")
    {
        std::string args = "[\"" + std::string(uid) + "\", " + std::string(rectangle) + ", "
            + std::string(stylesJSON) + "]";
        ASSERT_TRUE(call(f, "VideoPlayer", args));
        for (const char* event : { "play", "pause", "ended", "timeupdate", "fullscreenchange", "waiting",
                 "error", "fullscreenclick", "controlstoggle" }) {
            call(f, "VideoPlayer_addEventListener",
                "[\"" + std::string(uid) + "\", \"" + event + "\", \"" + std::string(uid) + "." + event
                    + "\"]");
        }
    }
    rt::Ref<H5VideoPlayView> viewOf(QNDCoreAppFrame& f, std::string_view uid = "p")
    {
        auto context = video(f)->contextForUid(uid);
        return context ? context->videoPlayView() : nullptr;
    }
    rt::Ref<FakeMediaEngine> engineOf(QNDCoreAppFrame& f, std::string_view uid = "p")
    {
        auto view = viewOf(f, uid);
        return view ? rt::dynamicCast<FakeMediaEngine>(view->videoPlayer()) : nullptr;
    }
    // The answers to one callback id so far.
    std::vector<std::string> answersTo(const std::string& callbackId)
    {
        std::lock_guard guard(m_answersLock);
        std::vector<std::string> out;
        for (auto& answer : m_answers) {
            if (answer.callbackId == callbackId)
                out.push_back(answer.json);
        }
        return out;
    }
    // The callback ids answered so far, in order, that start with `prefix`.
    std::vector<std::string> heard(const std::string& prefix = "")
    {
        std::lock_guard guard(m_answersLock);
        std::vector<std::string> out;
        for (auto& answer : m_answers) {
            if (answer.callbackId.starts_with(prefix))
                out.push_back(answer.callbackId);
        }
        return out;
    }
    void forgetAnswers()
    {
        std::lock_guard guard(m_answersLock);
        m_answers.clear();
    }

    // The file URL of a file of the package.
    std::string packageURL(std::string_view name) const
    {
        return "file://" + (m_folder / "www") + "/" + std::string(name);
    }

    TemporaryFolder m_folder;
    dsp::VirtualClockScope m_clock;
    FakeMediaEngine::MakerScope m_maker;
    rt::Ref<QNDCoreAppContext> m_app;
    std::string m_engineClass;
    std::mutex m_answersLock;
    std::vector<VideoAnswer> m_answers;
};
