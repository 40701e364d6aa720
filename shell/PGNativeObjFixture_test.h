// The drawing-view plug-in in a launched application whose feature list maps "NativeObj" to it:
// calls with arguments written as JSON from the launch frame's page, every answer heard.
#pragma once

#include "platform/base/NSJSONSerialization.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "shell/AppFixture_test.h"
#include "shell/PGNativeObj.h"

#include <string>
#include <vector>

class PGNativeObjFixture : public AppFixture {
protected:
    struct Heard {
        std::string callbackId;
        std::string json;
    };

    void SetUp() override
    {
        AppFixture::SetUp();
        m_folder.write("app/manifest.json",
            R"({"id": "demo", "name": "Demo", "version": "1.0.0", "launch_path": "index.html",)"
            R"( "features": {"NativeObj": "PGNativeObj"}, "settings": {}})");
        writeImage("app/img/red.png", 20, 10, { 255, 0, 0, 255 });
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            m_heard.push_back({ callbackId, json });
        });
        launch();
        dsp::runUntilIdle();
        m_frame = QNDCore::Instance()->activeApp()->appWindow()->launchFrame();
        ASSERT_TRUE(m_frame);
        dsp::runFor(std::chrono::milliseconds(200));
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        m_frame = nullptr;
        AppFixture::TearDown();
    }

    // A PNG of one colour at `relative` in the test folder.
    void writeImage(const std::string& relative, size_t width, size_t height, cg::PixelRGBA colour)
    {
        auto image = UIImage::imageWithCGImage(CGImage::filled(width, height, colour));
        auto data = UIImagePNGRepresentation(image.get());
        m_folder.write(
            relative, std::string(reinterpret_cast<const char*>(data->bytes().data()), data->length()));
    }
    std::string packagePath(const std::string& relative) const { return m_folder / ("app/" + relative); }
    std::string docPath(const std::string& relative) const
    {
        return m_folder / ("data/apps/demo/doc/" + relative);
    }

    rt::Ref<QNDCoreAppWindow> appWindow() const { return QNDCore::Instance()->activeApp()->appWindow(); }
    rt::Ref<PGNativeObj> plugin() const
    {
        return rt::dynamicCast<PGNativeObj>(m_frame->pluginForFeature("NativeObj"));
    }
    static rt::Ref<NSArray> parse(std::string_view json)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        EXPECT_TRUE(parsed.ok()) << json;
        return parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
    }
    bool call(std::string_view method, std::string_view argumentsJSON)
    {
        bool taken = plugin()->execMethod(
            PGMethod::method(nsstr("NativeObj"), nsstr(method), parse(argumentsJSON), m_frame->frameID()));
        dsp::runUntilIdle();
        return taken;
    }
    std::string syncCall(std::string_view method, std::string_view argumentsJSON)
    {
        auto data = plugin()->syncExecMethod(
            PGMethod::method(nsstr("NativeObj"), nsstr(method), parse(argumentsJSON), m_frame->frameID()));
        return data ? std::string(data->view()) : std::string("(none)");
    }
    std::vector<std::string> answers(const std::string& callbackId) const
    {
        std::vector<std::string> out;
        for (auto& heard : m_heard) {
            if (heard.callbackId == callbackId)
                out.push_back(heard.json);
        }
        return out;
    }
    // The last answer to a callback id, waiting for one first (file work runs on another thread).
    std::string waitAnswer(const std::string& callbackId)
    {
        size_t before = answers(callbackId).size();
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10),
            [&] { return answers(callbackId).size() > before || before > 0; });
        return lastAnswer(callbackId);
    }
    std::string lastAnswer(const std::string& callbackId) const
    {
        auto all = answers(callbackId);
        return all.empty() ? std::string("(none)") : all.back();
    }
    static std::string ok(const std::string& message, bool keep = false)
    {
        return R"({"status":1,"message":)" + message + R"(,"keepCallback":)" + (keep ? "true" : "false")
            + "}";
    }
    static bool isError(const std::string& json, long code)
    {
        return json.find(R"("status":2)") != std::string::npos
            && json.find(R"("code":)" + std::to_string(code) + ",") != std::string::npos;
    }
    rt::Ref<PGNativeView> view(const std::string& identity) const
    {
        return rt::dynamicCast<PGNativeView>(appWindow()->getNativeViewById(identity));
    }

    rt::Ref<QNDCoreAppFrame> m_frame;
    std::vector<Heard> m_heard;
};
