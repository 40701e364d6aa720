// The native dialogs plug-in in a launched application: the engine on a package whose feature list
// maps "nativeUI" to it, the launch frame's instance, calls with arguments written as JSON, and
// every answer heard, in order.
#pragma once

#include "platform/base/NSJSONSerialization.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5CoreWebviewCreateOptins.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIKitDriverText.h"
#include "shell/AppFixture_test.h"
#include "shell/PGNativeUI.h"

#include <chrono>
#include <string>
#include <vector>

class PGNativeUIFixture : public AppFixture {
protected:
    struct Heard {
        std::string frameID;
        std::string callbackId;
        std::string json;
    };

    void SetUp() override
    {
        AppFixture::SetUp();
        m_folder.write("app/manifest.json",
            R"({"id": "demo", "name": "Demo", "version": "1.0.0", "launch_path": "index.html",)"
            R"( "features": {"nativeUI": "PGNativeUI"}, "settings": {}})");
        m_folder.write("app/pic.png", "");
        setAnswerObserver(
            [this](const std::string& frame, const std::string& callbackId, const std::string& json) {
                m_heard.push_back({ frame, callbackId, json });
            });
        launch();
        dsp::runUntilIdle();
        m_frame = QNDCore::Instance()->activeApp()->appWindow()->launchFrame();
        ASSERT_TRUE(m_frame);
        waitUntilLoaded(*m_frame);
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        m_frame = nullptr;
        AppFixture::TearDown();
    }

    rt::Ref<QNDCoreAppWindow> appWindow() const { return QNDCore::Instance()->activeApp()->appWindow(); }
    rt::Ref<PGNativeUI> plugin(QNDCoreAppFrame* frame = nullptr) const
    {
        return rt::dynamicCast<PGNativeUI>((frame ? frame : m_frame.get())->pluginForFeature("nativeUI"));
    }
    // A second frame of the application, shown.
    rt::Ref<QNDCoreAppFrame> openFrame(const std::string& id)
    {
        auto options = rt::make<H5CoreWebviewCreateOptins>();
        options->setUUID(nsstr(id));
        options->setBaseUrl(m_frame->baseURL());
        auto made = QNDCore::Instance()->activeApp()->createWebview(nsstr("index.html"), options.get());
        appWindow()->showFrame(made);
        waitUntilLoaded(*made);
        return made;
    }

    // Calls the method with the arguments (a JSON array) as the frame's page would; answers whether
    // the plug-in took it.
    bool call(std::string_view method, std::string_view argumentsJSON, QNDCoreAppFrame* frame = nullptr)
    {
        QNDCoreAppFrame* from = frame ? frame : m_frame.get();
        auto parsed = NSJSONSerialization::JSONObjectWithData(argumentsJSON);
        EXPECT_TRUE(parsed.ok()) << argumentsJSON;
        auto arguments = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
        auto target = plugin(from);
        bool taken = target->execMethod(
            PGMethod::method(nsstr("nativeUI"), nsstr(method), arguments, from->frameID()));
        dsp::runUntilIdle();
        return taken;
    }
    std::string syncCall(std::string_view method, std::string_view argumentsJSON)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(argumentsJSON);
        auto arguments = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
        auto data = plugin()->syncExecMethod(
            PGMethod::method(nsstr("nativeUI"), nsstr(method), arguments, m_frame->frameID()));
        return data ? std::string(data->view()) : std::string("(none)");
    }

    // The answers to one callback id, as JSON.
    std::vector<std::string> answers(const std::string& callbackId) const
    {
        std::vector<std::string> out;
        for (auto& heard : m_heard) {
            if (heard.callbackId == callbackId)
                out.push_back(heard.json);
        }
        return out;
    }
    static std::string ok(const std::string& message, bool keep = false)
    {
        return R"({"status":1,"message":)" + message + R"(,"keepCallback":)" + (keep ? "true" : "false")
            + "}";
    }

    // Lets presentations, dismissals and handlers finish on the clock.
    static void settle(std::chrono::milliseconds time = std::chrono::milliseconds(1000))
    {
        dsp::runFor(time);
    }
    static rt::Ref<UIAlertController> alert() { return uikitdriver::shownAlert(); }
    static rt::Ref<UIViewController> topController()
    {
        return JZUIKitAdditions::jz_findCurrentShowingViewController();
    }

    rt::Ref<QNDCoreAppFrame> m_frame;
    std::vector<Heard> m_heard;
};
