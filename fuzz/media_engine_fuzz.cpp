// Opens arbitrary bytes as a media file through the libmpv engine and plays them, waiting a
// bounded time on the real clock: no crash, and an end that is either a failure or the end of
// what played (never a stop nobody asked for); every picture shown is opaque.
#include "QuietLog.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/mediaengine/MpvMediaEngine.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

bool imageIsOpaque(const CGImage* image)
{
    if (!image)
        return true;
    auto bytes = image->bytes();
    for (size_t i = 3; i < bytes.size(); i += 4)
        if (bytes[i] != 255)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)quietLogLastLine();
    using namespace std::chrono_literals;
    // One file for every input, removed when the process ends.
    static const struct InputFile {
        std::string path = [] {
            std::string name = (std::filesystem::temp_directory_path() / "media-engine-fuzz-XXXXXX").string();
            int fd = ::mkstemp(name.data());
            if (fd >= 0)
                ::close(fd);
            return name;
        }();
        ~InputFile() { std::remove(path.c_str()); }
    } input;
    const std::string& path = input.path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    auto engine = MpvMediaEngine::make(NSURL::fileURLWithPath(path), *MediaEngineOptions::defaultOptions());
    if (!engine)
        return 0;
    std::optional<MediaFinishReason> finish;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(kMediaEnginePlaybackDidFinishNotification), engine.get(), [&](NSNotification* note) {
            auto* reason
                = dynamic_cast<NSNumber*>(note->userInfo()->objectForKey(kMediaEngineFinishReasonKey).get());
            if (!reason)
                __builtin_trap();
            finish = MediaFinishReason(reason->longLongValue());
        });
    engine->setPlaybackRate(MediaEngine::kMaximumRate);
    engine->play();
    // Most inputs fail at once; one that plays ends soon at this rate, or is cut off here.
    dsp::runUntil(dsp::Clock::now() + 3s, [&] { return finish.has_value(); });
    if (finish == MediaFinishReason::UserExited)
        __builtin_trap();
    // A finished engine stands stopped, whatever ended it.
    if (finish && engine->playbackState() != MediaPlaybackState::Stopped)
        __builtin_trap();
    if (!imageIsOpaque(engine->view()->image().get()))
        __builtin_trap();
    engine->shutdown();
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    dsp::runUntilIdle();
    return 0;
}
