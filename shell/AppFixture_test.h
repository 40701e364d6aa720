// A packaged application in a fresh folder, the engine pointed at it, and a fresh application,
// screen and device; launch() runs the application delegate's launch as the system would.
#pragma once

#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5KUIToast.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <fstream>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        PTDeviceOSInfo::setSystemVersion(3);
        H5KUIToast::clearShownToasts();
        paths::setHomeDirectory(m_folder / "data");
        writeApp(R"({"orientations": ["portrait-primary", "landscape"]})");
    }
    void TearDown() override
    {
        dsp::runUntilIdle();
        QNDCore::destoryEngine();
        dsp::runUntilIdle();
        UIApplication::resetForTests();
        PTDeviceOSInfo::setSystemVersion(3);
        paths::setHomeDirectory("");
    }

    // Writes the package with these settings (a JSON object) under this id.
    void writeApp(const std::string& settings, const std::string& id = "demo")
    {
        m_folder.write("app/manifest.json",
            R"({"id": ")" + id + R"(", "name": "Demo", "version": "1.0.0",)"
                + R"( "launch_path": "index.html", "features": {}, "settings": )" + settings + "}");
        m_folder.write("app/index.html", "<html><head><title>Demo</title></head><body></body></html>");
        QNDCore::setApplicationFolder(m_folder / "app");
    }

    // The system's launch with this delegate as the application's.
    rt::Ref<AppDelegate> launch(bool* launched = nullptr, rt::Ref<NSDictionary> options = nullptr)
    {
        auto delegate = rt::make<AppDelegate>();
        UIApplication::sharedApplication()->setDelegate(delegate);
        bool answer = UIApplicationDriver::launch(std::move(options));
        if (launched)
            *launched = answer;
        return delegate;
    }

    // The numbered events the engine received, with the numbers only.
    static std::vector<long> eventNumbers()
    {
        std::vector<long> numbers;
        if (auto core = QNDCore::Instance()) {
            for (auto& event : core->recordedEvents())
                numbers.push_back(static_cast<long>(event.event));
        }
        return numbers;
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
};
