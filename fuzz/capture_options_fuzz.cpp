// Option dictionaries of any shape, as pages send them, through both parse roads of the capture
// options: the gallery's pick (with the calling frame's bounds) and the camera's capture. The input
// (after a first byte the target keeps, as page-driven targets read it) is a JSON array of steps:
//     [road, options, width, height]   road: a number (even: gallery, odd: camera) or the text
//                                      "gallery" or "camera"; width and height the frame's bounds
// Nothing may crash, and every parsed option must hold fields its readers can use as they are: a
// quality of 1 to 100, a known device, format, resolution and size choice, a duration that is a
// finite number of seconds, a finite popover rectangle of whole numbers.
#include "fuzz/PageSteps.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "plugins/capture/options/PGCameraOption.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void captureOptionsFuzzFail(const char* what, const PGBaseOption& option)
{
    std::fprintf(stderr, "capture_options_fuzz: %s (quality %d, crop %dx%d, mode %lld)\n", what,
        option.quality(), option.cropWidth(), option.cropHeight(),
        static_cast<long long>(option.compressMode()));
    std::abort();
}

bool captureOptionsFuzzWhole(double value)
{
    return std::isfinite(value) && value == std::trunc(value);
}

void checkShared(const PGBaseOption& option)
{
    // A crop the page asked for carries an encoder's quality; without one the quality is the
    // option's default.
    if (option.crop() && (option.quality() < 1 || option.quality() > 100))
        captureOptionsFuzzFail("a crop quality outside 1-100", option);
    if (option.compressMode() < 0 || option.compressMode() > 2)
        captureOptionsFuzzFail("an unknown size choice", option);
    if (!option.crop() && (option.cropWidth() != 0 || option.cropHeight() != 0))
        captureOptionsFuzzFail("crop sides without a crop", option);
}

void checkGallery(const PGGalleryOption& option, bool dictionary)
{
    checkShared(option);
    if (option.filters() < 0 || option.filters() > 2)
        captureOptionsFuzzFail("an unknown filter", option);
    if (dictionary && (!option.savePath() || option.savePath()->length() == 0))
        captureOptionsFuzzFail("a parsed pick without a save path", option);
    if (option.rectValid())
        captureOptionsFuzzFail("a pick with a popover rectangle", option);
    if (option.selected()) {
        for (const rt::Id& item : *option.selected()) {
            if (!rt::dynamicCast<NSString>(item))
                captureOptionsFuzzFail("a preselected item that is no text", option);
        }
    }
}

void checkCamera(const PGCameraOption& option)
{
    checkShared(option);
    if (option.resolution() < 0 || option.resolution() > 5)
        captureOptionsFuzzFail("an unknown resolution", option);
    if (option.cameraDevice() != 0 && option.cameraDevice() != 1)
        captureOptionsFuzzFail("an unknown camera", option);
    if (option.encodingType() != 0 && option.encodingType() != 1)
        captureOptionsFuzzFail("an unknown format", option);
    float duration = option.videoMaximumDuration();
    if (!std::isfinite(duration) || duration < 0)
        captureOptionsFuzzFail("a duration that is no finite number of seconds", option);
    CGRect rect = option.rect();
    if (!captureOptionsFuzzWhole(rect.origin.x) || !captureOptionsFuzzWhole(rect.origin.y)
        || !captureOptionsFuzzWhole(rect.size.width) || !captureOptionsFuzzWhole(rect.size.height))
        captureOptionsFuzzFail("a popover rectangle of fractions or no numbers", option);
    if (!option.animation())
        captureOptionsFuzzFail("a capture that reads the animation key", option);
}

double captureOptionsFuzzSide(const NSArray& step, size_t index)
{
    auto number = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(index));
    return number ? number->doubleValue() : 0;
}

void runCaptureOptionsStep(const NSArray& step)
{
    rt::Id road = step.objectAtIndexOrNil(0);
    bool camera = false;
    if (auto number = rt::dynamicCast<NSNumber>(road))
        camera = (static_cast<unsigned long long>(number->longLongValue()) & 1) != 0;
    else if (auto text = rt::dynamicCast<NSString>(road))
        camera = text->utf8() == "camera";
    rt::Id options = step.objectAtIndexOrNil(1);
    if (camera) {
        checkCamera(*PGCameraOption::optionWithJSON(options.get()));
        return;
    }
    CGRect bounds { {}, { captureOptionsFuzzSide(step, 2), captureOptionsFuzzSide(step, 3) } };
    auto option = PGGalleryOption::optionWithJSON(options.get(), bounds);
    checkGallery(*option, rt::dynamicCast<NSDictionary>(options) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        // A multiple pick asks whether its save path names a file; keep any folder that makes out of
        // the real home.
        std::string pattern
            = (std::filesystem::temp_directory_path() / "capture-options-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        paths::setHomeDirectory(pattern);
        devlog::setSink([](std::string_view) {});
        return true;
    }();
    (void)once;
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    size_t count = 0;
    for (const rt::Id& item : steps->items()) {
        if (++count > 64)
            break;
        if (auto step = rt::dynamicCast<NSArray>(item))
            runCaptureOptionsStep(*step);
    }
    return 0;
}
