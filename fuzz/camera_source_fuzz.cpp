// Arbitrary bytes as the back camera's file (--camera), 30 frames pushed through the camera. The
// file is refused with a reason, or every push gives a BGRA frame of the camera's size whose times
// rise; nothing may crash or hang (a video that breaks off starts over, never spins).
#include "fuzz/QuietLog.h"
#include "platform/avfoundation/CameraSource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& cameraFuzzFile()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "camera-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/input";
    }();
    return path;
}

[[noreturn]] void cameraFuzzFail(const char* what)
{
    std::fprintf(stderr, "camera_source_fuzz: %s\n%s\n", what, quietLogLastLine().c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietLogLastLine();
    const std::string& path = cameraFuzzFile();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        std::abort();
    }
    av::CameraSource::setPacing(av::CameraPacing::Push);
    auto configured = av::CameraSource::configure(av::CameraPosition::Back, path);
    if (!configured) {
        if (configured.error().message.empty())
            cameraFuzzFail("refused without a reason");
        return 0;
    }
    auto camera = av::CameraSource::camera(av::CameraPosition::Back);
    if (!camera || camera->width() == 0 || camera->height() == 0)
        cameraFuzzFail("a camera without a picture size");
    size_t frames = 0;
    double lastTime = -1;
    auto token = camera->subscribe([&](const rt::Ref<CMSampleBuffer>& frame) {
        auto pixels = frame ? frame->imageBuffer() : nullptr;
        if (!pixels || pixels->pixelFormatType() != kCVPixelFormatType_32BGRA)
            cameraFuzzFail("a frame that is no BGRA picture");
        if (pixels->width() != camera->width() || pixels->height() != camera->height())
            cameraFuzzFail("a frame of another size than the camera's");
        double time = CMTimeGetSeconds(frame->presentationTimeStamp());
        if (!(time > lastTime))
            cameraFuzzFail("frame times that do not rise");
        lastTime = time;
        ++frames;
    });
    for (int i = 0; i < 30; ++i)
        if (!camera->pushFrame())
            cameraFuzzFail("a push that made no frame");
    camera->unsubscribe(token);
    if (frames != 30)
        cameraFuzzFail("pushes and frames differ");
    if (!av::CameraSource::configure(av::CameraPosition::Back, ""))
        cameraFuzzFail("the camera could not be taken away");
    return 0;
}
