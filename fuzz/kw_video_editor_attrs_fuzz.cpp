// Arbitrary attribute dictionaries through the video editor's set-up: the editor is made as a
// caller makes it (initWithOrientation:, a clip that may not exist, tools, default tools and the
// attributes), pushed in a navigation controller presented full screen or as a page sheet, and the
// main loop runs a few seconds of the virtual clock. Values of every kind land under every key (and
// under keys of no attribute): numbers huge, tiny, negative and not finite, texts, arrays of URLs
// and of other things, dictionaries. Nothing may crash or hang; the editor must come up.
//
// Input: a byte of tools, a byte of default tools, a byte of flags (bit 0: page sheet, bit 1: a clip
// file that does not exist instead of none, bit 2: a real 0.3 s clip that plays, with the trimming
// tool opened first, so the durations reach the trimmer), then entries of a key byte, a kind byte
// and the kind's payload, until the bytes run out. A music URL with an empty name is that real clip,
// laid over the composition like any music.
#include "QuietLog.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/unopened/video/KWVideoClippingView.h"
#include "editor/unopened/video/KWVideoEditingController.h"
#include "editor/unopened/video/KWVideoEditingView.h"
#include "editor/unopened/video/KWVideoTrimmerView.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 11> kVideoAttrFuzzKeys { KWVideoEditDrawColorAttributeName,
    KWVideoEditDrawBrushAttributeName, KWVideoEditTextColorAttributeName, KWVideoEditFilterAttributeName,
    KWVideoEditAudioMuteAttributeName, KWVideoEditAudioUrlsAttributeName,
    KWVideoEditStickerContentsAttributeName, KWVideoEditRateAttributeName,
    KWVideoEditClipMinDurationAttributeName, KWVideoEditClipMaxDurationAttributeName,
    "KWVideoEditSomethingElse" };
constexpr size_t kVideoAttrFuzzMaxEntries = 32;
constexpr size_t kVideoAttrFuzzMaxArray = 8;

struct VideoAttrFuzzWorld {
    rt::Ref<UIWindow> window;
    rt::Ref<UIViewController> root;
};

VideoAttrFuzzWorld& videoAttrFuzzWorld()
{
    static VideoAttrFuzzWorld made = [] {
        quietLogLastLine();
        quietVipsWarnings();
        KWTipsGuideManager::turnOffForProcess();
        static dsp::VirtualClockScope clock;
        VideoAttrFuzzWorld w;
        w.window = rt::make<UIWindow>();
        w.root = rt::make<UIViewController>();
        w.window->setRootViewController(w.root);
        w.window->makeKeyAndVisible();
        dsp::runUntilIdle();
        return w;
    }();
    return made;
}

// A short clip with a picture and a sound track, from the asset reader's seed corpus.
std::string videoAttrFuzzClipPath()
{
    return std::string(ZYL_SOURCE_DIR) + "/fuzz/corpus/asset_reader/mp4_h264_aac";
}

// Reads the input front to back; past its end every read gives zeros.
class VideoAttrFuzzReader final {
public:
    VideoAttrFuzzReader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool done() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint64_t word()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= uint64_t(byte()) << (8 * i);
        return value;
    }
    double real()
    {
        uint64_t bits = word();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text()
    {
        size_t length = byte() % 16;
        std::string made;
        for (size_t i = 0; i < length; ++i)
            made.push_back(char(byte()));
        return made;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

rt::Id videoAttrFuzzValue(VideoAttrFuzzReader& in, int depth)
{
    switch (in.byte() % 7) {
    case 0:
        return NSNumber::numberWithLongLong(static_cast<long long>(in.word()));
    case 1:
        return NSNumber::numberWithDouble(in.real());
    case 2:
        return NSNumber::numberWithBool(in.byte() & 1);
    case 3:
        return NSString::string(in.text());
    case 4: {
        std::string name = in.text();
        return NSURL::fileURLWithPath(
            name.empty() ? videoAttrFuzzClipPath() : "/nonexistent/" + name + ".m4a");
    }
    case 5: {
        auto array = NSMutableArray::array();
        size_t count = in.byte() % kVideoAttrFuzzMaxArray;
        for (size_t i = 0; i < count && depth < 2; ++i)
            array->addObject(videoAttrFuzzValue(in, depth + 1));
        return array;
    }
    default: {
        auto dictionary = NSMutableDictionary::dictionary();
        if (depth < 2)
            dictionary->setObject(videoAttrFuzzValue(in, depth + 1), NSString::string(in.text()));
        return dictionary;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& world = videoAttrFuzzWorld();
    VideoAttrFuzzReader in(data, size);
    uint64_t tools = in.byte() & 0x7f;
    uint64_t defaults = in.byte() & 0x7f;
    const uint8_t flags = in.byte();
    const bool playable = flags & 4;
    if (playable) {
        tools |= KWVideoEditOperationTypeClip;
        defaults |= KWVideoEditOperationTypeClip;
    }
    auto attributes = NSMutableDictionary::dictionary();
    for (size_t entry = 0; entry < kVideoAttrFuzzMaxEntries && !in.done(); ++entry) {
        std::string_view key = kVideoAttrFuzzKeys[in.byte() % kVideoAttrFuzzKeys.size()];
        attributes->setObject(videoAttrFuzzValue(in, 0), NSString::string(key));
    }

    auto editor = rt::make<KWVideoEditingController>();
    editor->initWithOrientation(1);
    if (playable)
        editor->setVideoURL(NSURL::fileURLWithPath(videoAttrFuzzClipPath()), nullptr);
    else if (flags & 2)
        editor->setVideoURL(NSURL::fileURLWithPath("/nonexistent/clip.mp4"), nullptr);
    editor->setOperationType(tools);
    editor->setDefaultOperationType(defaults);
    editor->setOperationAttrs(attributes);
    auto navigation
        = UINavigationController::navigationControllerWithRootViewController(rt::make<UIViewController>());
    navigation->setModalPresentationStyle(
        flags & 1 ? UIModalPresentationStyle::PageSheet : UIModalPresentationStyle::FullScreen);
    world.root->presentViewController(navigation, false);
    dsp::runUntilIdle();
    navigation->pushViewController(editor, false);
    dsp::advance(std::chrono::seconds(2));
    dsp::runUntilIdle();
    if (!editor->editingView() || !editor->edit_toolBar()) {
        std::fprintf(
            stderr, "the editor did not set itself up; last log line: %s\n", quietLogLastLine().c_str());
        std::abort();
    }
    if (playable) {
        auto canvas = editor->editingView();
        auto clipping = canvas->clippingView();
        if (!dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(60),
                [&] { return clipping && clipping->totalDuration() > 0; })) {
            std::fprintf(
                stderr, "the clip never became ready; last log line: %s\n", quietLogLastLine().c_str());
            std::abort();
        }
        auto trimmer = canvas->trimmerView();
        const double strip = trimmer->bounds().size.width;
        const double minWidth = trimmer->controlMinWidth();
        const double maxWidth = trimmer->controlMaxWidth();
        const double widest = std::max(strip, 1.0);
        if (!std::isfinite(minWidth) || !std::isfinite(maxWidth) || minWidth < 0 || maxWidth < 0
            || minWidth > widest || maxWidth > widest) {
            std::fprintf(stderr, "handle widths %g..%g on a strip of %g\n", minWidth, maxWidth, strip);
            std::abort();
        }
    }
    navigation->dismissViewController(false);
    dsp::advance(std::chrono::seconds(1));
    dsp::runUntilIdle();
    // Loading and decoding must not outlive the input.
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
    return 0;
}
