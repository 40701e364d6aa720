// Feeds arbitrary message texts to the bridge entry of a frame, asynchronous and synchronous, with the
// echo plug-in behind it. Nothing may crash, hang or leak, whatever the page sends.
#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

// A web engine without a page: answers are evaluated nowhere.
class SilentEngine final : public H5WEWebEngine {
    RT_CLASS(SilentEngine, H5WEWebEngine)
public:
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nsstr(""), nullptr);
    }
};

RT_IMPLEMENT(SilentEngine) { }

std::string g_root;

void removeRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

QNDCoreAppFrame* setUp()
{
    static rt::Ref<QNDCoreAppFrame> frame = [] {
        devlog::setSink([](std::string_view) { });
        char pattern[] = "/tmp/bridge-fuzz-XXXXXX";
        std::string root = ::mkdtemp(pattern);
        g_root = root;
        std::atexit(removeRoot);
        std::filesystem::create_directories(root + "/app");
        std::ofstream(root + "/app/manifest.json")
            << R"({"id":"fuzz","launch_path":"index.html","features":{"Echo":"QNDEchoPlugin"}})";
        std::ofstream(root + "/app/index.html") << "<html></html>";
        paths::setHomeDirectory(root + "/data");
        QNDCore::setApplicationFolder(root + "/app");
        QNDCore::setWebEngineClassName("SilentEngine");
        if (!QNDCore::initEngineWihtOptions(nullptr, 0, nullptr))
            std::abort();
        QNDCore::Instance()->start();
        return QNDCore::Instance()->activeApp()->appWindow()->launchFrame();
    }();
    return frame.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QNDCoreAppFrame* frame = setUp();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    frame->handleScriptMessage(text);
    frame->handleSyncScriptMessage(text);
    dsp::runUntilIdle();
    return 0;
}
