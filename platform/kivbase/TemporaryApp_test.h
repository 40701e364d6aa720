// Packaged applications written into a fresh folder and the engine started on them. startEngine
// serves engine tests too; TemporaryApp is for the programs that run the whole engine without a
// test runner (benchmarks, fuzz targets), so a missing piece there stops the process.
#pragma once

#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

// Points the engine at the packaged application in `appFolder`, makes it with the named web engine
// class and starts it; the launch frame, or null when the engine could not be made.
inline rt::Ref<QNDCoreAppFrame> startEngine(const std::string& appFolder, const std::string& webEngineClass)
{
    QNDCore::setApplicationFolder(appFolder);
    QNDCore::setWebEngineClassName(webEngineClass);
    if (!QNDCore::initEngineWihtOptions(nullptr, 0, nullptr))
        return nullptr;
    QNDCore::Instance()->start();
    return QNDCore::Instance()->activeApp()->appWindow()->launchFrame();
}

class TemporaryApp final {
public:
    // Writes app/index.html with `page` and, when `manifestJSON` is not empty, app/manifest.json;
    // data/ becomes the home directory. The folder is removed with the object.
    TemporaryApp(std::string_view manifestJSON, std::string_view page)
    {
        if (!manifestJSON.empty())
            m_folder.write("app/manifest.json", manifestJSON);
        m_folder.write("app/index.html", page);
        paths::setHomeDirectory(m_folder / "data");
    }
    TemporaryApp(const TemporaryApp&) = delete;
    TemporaryApp& operator=(const TemporaryApp&) = delete;

    std::string appFolder() const { return m_folder / "app"; }
    std::string launchPage() const { return m_folder / "app/index.html"; }

    // Makes the engine for this application with the named web engine class and starts it; the
    // launch frame.
    rt::Ref<QNDCoreAppFrame> start(const std::string& webEngineClass) const
    {
        auto frame = startEngine(appFolder(), webEngineClass);
        if (!frame)
            std::abort();
        return frame;
    }

private:
    TemporaryFolder m_folder;
};

// Runs the main loop until the frame's page has loaded.
inline void waitUntilLoaded(QNDCoreAppFrame& frame)
{
    while (!frame.isLoaded())
        dsp::runFor(std::chrono::milliseconds(1));
}
