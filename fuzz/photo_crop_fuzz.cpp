// Image bytes of any format through the crop-only photo editor, opened as the camera opens it
// (the asset manager's options and callbacks set, the editor pushed without animation on a
// navigation controller presented full screen) with a crop size from the input, up to 2^31 − 1 on
// each side. The editor's Done is pressed, optionally after a turn and a Reset, and the main loop
// and the global queue are pumped until the crop answers. Nothing may crash; the answer must come
// within the time bound; exactly one of the success and failure callbacks must be called, once.
//
// Input: crop width and height (little-endian 32-bit signed integers), a byte of actions (bit 0:
// Rotate first, bit 1: Reset after it, bits 2-3: the image's scale 1, 2 or 3), then the encoded
// image.
#include "QuietLog.h"
#include "editor/JZPhotoSizeEditController.h"
#include "editor/KWClipToolbar.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSData.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/ImageInfo.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Pixels one input may decode, so that a run stays short in the instrumented tree; the editor
// renders the crop at full size on the global queue.
constexpr double kPhotoCropFuzzPixels = 1'500'000;
constexpr size_t kPhotoCropFuzzHeader = 9;
// How long the crop may take to answer, on the dispatch clock (which the pump moves about as fast
// as real time while the global queue works).
constexpr auto kPhotoCropFuzzAnswerLimit = std::chrono::seconds(120);

struct PhotoCropFuzzWorld {
    rt::Ref<UIWindow> window;
    rt::Ref<UIViewController> root;
};

PhotoCropFuzzWorld& photoCropFuzzWorld()
{
    static PhotoCropFuzzWorld made = [] {
        devlog::setSink([](std::string_view) {});
        quietVipsWarnings();
        static dsp::VirtualClockScope clock;
        PhotoCropFuzzWorld w;
        w.window = rt::make<UIWindow>();
        w.root = rt::make<UIViewController>();
        w.window->setRootViewController(w.root);
        w.window->makeKeyAndVisible();
        dsp::runUntilIdle();
        return w;
    }();
    return made;
}

int32_t photoCropFuzzInt(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    int32_t result = 0;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// The callbacks' calls, which arrive on the main thread or a thread of the global queue.
struct PhotoCropFuzzAnswers {
    std::atomic<int> successes { 0 };
    std::atomic<int> failures { 0 };
    int total() const { return successes + failures; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PhotoCropFuzzWorld& w = photoCropFuzzWorld();
    if (size < kPhotoCropFuzzHeader)
        return 0;
    const int32_t width = photoCropFuzzInt(data);
    const int32_t height = photoCropFuzzInt(data + 4);
    const uint8_t actions = data[8];
    // The openers open the crop-only editor only for a crop of at least 1 × 1.
    if (width < 1 || height < 1)
        return 0;
    std::span<const uint8_t> encoded(data + kPhotoCropFuzzHeader, size - kPhotoCropFuzzHeader);
    if (auto info = ImageInfo::ofData(encoded);
        info && static_cast<double>(info->width) * info->height > kPhotoCropFuzzPixels)
        return 0;
    const double scale = 1 + ((actions >> 2) & 3) % 3;
    auto photo = UIImage::imageWithDataScale(NSData::dataWithBytes(encoded), scale);

    auto option = rt::make<PGBaseOption>();
    option->setCrop(NSDictionary::dictionary({ { NSString::string("width"), NSNumber::numberWithInt(width) },
        { NSString::string("height"), NSNumber::numberWithInt(height) } }));
    option->setCropWidth(width);
    option->setCropHeight(height);
    auto manager = JZQPImageManager::manager();
    manager->setOption(option);
    manager->setOriginalEditImage(photo);
    auto answers = std::make_shared<PhotoCropFuzzAnswers>();
    manager->setCropSuccessCallback(rt::Block::make([answers](rt::Ref<UIImage>) { ++answers->successes; }));
    manager->setCropFailCallback(rt::Block::make([answers](rt::Ref<NSError>) { ++answers->failures; }));
    manager->setCropCancelCallback(nullptr);

    {
        auto editor = rt::make<JZPhotoSizeEditController>();
        editor->init();
        editor->setEditImage(photo);
        editor->setOperationType(32);
        editor->setOption(option);
        auto navigation = UINavigationController::navigationControllerWithRootViewController(
            rt::make<UIViewController>());
        navigation->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        w.root->presentViewController(navigation, false);
        dsp::runUntilIdle();
        navigation->pushViewController(editor, false);
        dsp::advance(std::chrono::seconds(1));

        auto bar = editor->clippingToolBarIfMade();
        if (!bar)
            std::abort();
        if (actions & 1) {
            editor->kw_clipToolbarDidRotate(bar);
            dsp::advance(std::chrono::seconds(1));
        }
        if (actions & 2) {
            editor->kw_clipToolbarDidReset(bar);
            dsp::advance(std::chrono::seconds(1));
        }
        editor->kw_clipToolbarDidFinish(bar);
        if (!dsp::runUntil(
                dsp::Clock::now() + kPhotoCropFuzzAnswerLimit, [&] { return answers->total() > 0; }))
            std::abort();
        // A second answer would come from work still queued: let it all run.
        dsp::advance(std::chrono::seconds(1));
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(1), [] { return !dsp::hasPendingWork(); });
        if (answers->total() != 1)
            std::abort();

        w.root->dismissViewController(false);
        dsp::runUntilIdle();
    }
    manager->setCropSuccessCallback(nullptr);
    manager->setCropFailCallback(nullptr);
    manager->setOriginalEditImage(nullptr);
    manager->setOption(nullptr);
    dsp::advance(std::chrono::seconds(2));
    return 0;
}
