// The video clipping view's edit data from pages of any shape: the input after its first byte is a
// JSON text, and the first byte places its value as the whole edit data, under one of the four
// keys, or under one of the range entry's three keys (numbers of any size, texts, nulls, arrays,
// nested dictionaries). Setting it, reading the edit data back, setting that again and making the
// overlay must not crash, the range must stay numbers and a rate written out must be one a player
// takes (0.5 to 2.0).
//
// Edit data that holds a range is then played as the editor plays a saved edit: given to a view
// whose clip (a real one of 0.3 s, or with the first byte's bit 3 set, an edit of two seconds of
// one picture a second whose length is kept at one tick a second) is still loading, and played
// for a few seconds of the virtual clock. The range must end up in order and within the clip, and playback
// must let time move: a view that keeps seeking and replaying while the clock stands still (which would hang
// the main thread and grow without bound) stops the run.
#include "QuietLog.h"

#include "editor/unopened/video/KWVideoClippingView.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace clippingfuzz {

// What the view says at one instant of the virtual clock beyond which it is talking to itself:
// a few seconds of playback say a few hundred things, each at its own time.
constexpr int kMessagesAtOneInstant = 2000;

// The canvas: answers the progress width and stops the run when the view keeps talking (playing,
// reaching the end, reporting positions) while the clock stands still.
class ClippingFuzzCanvas final : public rt::Object {
    RT_CLASS(ClippingFuzzCanvas, rt::Object)
public:
    void heard(const rt::Id&)
    {
        const auto now = dsp::Clock::now();
        if (now != m_at) {
            m_at = now;
            m_count = 0;
        }
        if (++m_count > kMessagesAtOneInstant) {
            std::fprintf(stderr,
                "clipping_edit_data_fuzz: playback keeps replaying while the clock stands still (last log: "
                "%s)\n",
                quietLogLastLine().c_str());
            std::abort();
        }
    }
    void failed(const rt::Id& view, const rt::Id&) { heard(view); }
    void position(const rt::Id& view, double) { heard(view); }
    double progressWidth(const rt::Id&) { return 320; }

private:
    dsp::Clock::time_point m_at {};
    int m_count { 0 };
};

} // namespace clippingfuzz

RT_IMPLEMENT(clippingfuzz::ClippingFuzzCanvas)
{
    cls.method<&clippingfuzz::ClippingFuzzCanvas::heard>("kw_videoClippingViewReadyToPlay:");
    cls.method<&clippingfuzz::ClippingFuzzCanvas::failed>("kw_videoClippingViewFailedToPrepare:error:");
    cls.method<&clippingfuzz::ClippingFuzzCanvas::position>("kw_videoClippingView:duration:");
    cls.method<&clippingfuzz::ClippingFuzzCanvas::progressWidth>("kw_videoClippingViewProgressWidth:");
    cls.method<&clippingfuzz::ClippingFuzzCanvas::heard>("kw_videoClippingViewPlay:");
    cls.method<&clippingfuzz::ClippingFuzzCanvas::heard>("kw_videoClippingViewPause:");
    cls.method<&clippingfuzz::ClippingFuzzCanvas::heard>("kw_videoClippingViewPlayToEndTime:");
}

namespace {

void clippingEditDataFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

[[noreturn]] void clippingEditDataFuzzFail(const char* what)
{
    std::fprintf(stderr, "clipping_edit_data_fuzz: %s (last log: %s)\n", what, quietLogLastLine().c_str());
    std::abort();
}

// The virtual clock for every input, set up once; the short clip with a picture and a sound track
// from the asset reader's seed corpus.
const std::string& clippingFuzzClipPath()
{
    static const std::string path = [] {
        quietLogLastLine();
        static dsp::VirtualClockScope clock;
        return std::string(ZYL_SOURCE_DIR) + "/fuzz/corpus/asset_reader/mp4_h264_aac";
    }();
    return path;
}

// The asset reader's seed of one picture a second on a track clock of one tick a second, as an
// edit of its two seconds: the edit's length is then kept at that clock, and every edge between
// two ticks is far from any time of the clip's own.
rt::Ref<AVAsset> clippingFuzzEditOfOneTickASecond()
{
    static const std::string path
        = std::string(ZYL_SOURCE_DIR) + "/fuzz/corpus/asset_reader/mp4_h264_one_tick_a_second";
    auto clip = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto tracks = clip->tracksWithMediaType(AVMediaTypeVideo);
    auto source = tracks ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndexOrNil(0)) : nullptr;
    if (!source)
        clippingEditDataFuzzFail("the clip of one tick a second has no picture");
    auto edit = AVMutableComposition::composition();
    auto track = edit->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    if (!track
        || !track->insertTimeRange(
            CMTimeRangeMake(CMTimeMake(0, 1), CMTimeMake(2, 1)), source, CMTimeMake(0, 1)))
        clippingEditDataFuzzFail("the clip of one tick a second cannot be edited");
    if (edit->duration().timescale != 1)
        clippingEditDataFuzzFail("the edit's length is not kept at one tick a second");
    return edit;
}

// Plays `editData` from the clip's loading on, for a few seconds of the virtual clock.
void clippingEditDataFuzzPlay(const rt::Ref<NSDictionary>& editData, bool oneTickASecond)
{
    const std::string& clip = clippingFuzzClipPath();
    auto canvas = rt::make<clippingfuzz::ClippingFuzzCanvas>();
    auto clipping = rt::make<KWVideoClippingView>(CGRect { {}, { 200, 300 } });
    clipping->setClipDelegate(canvas);
    rt::Ref<AVAsset> asset = oneTickASecond
        ? clippingFuzzEditOfOneTickASecond()
        : rt::Ref<AVAsset>(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(clip)));
    clipping->setVideoAsset(asset, nullptr);
    clipping->setPhotoEditData(editData);
    if (!dsp::runUntil(
            dsp::Clock::now() + std::chrono::seconds(60), [&] { return clipping->totalDuration() > 0; }))
        clippingEditDataFuzzFail("the clip never became ready");
    dsp::runFor(std::chrono::seconds(3));
    const double total = clipping->totalDuration();
    const double start = clipping->startTime();
    const double end = clipping->endTime();
    if (!(start >= 0 && start <= total && end >= 0 && end <= total && (end == 0 || start <= end)))
        clippingEditDataFuzzFail("the range is not in order within the clip");
    const double position = CMTimeGetSeconds(clipping->videoPlayer()->player()->currentTime());
    if (!(position >= 0 && position <= total))
        clippingEditDataFuzzFail("playback left the clip");
    clipping = nullptr;
    // Loading and decoding must not outlive the input.
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    rt::Id value = parsed.ok() ? parsed.value() : rt::Id(NSString::string(json));
    constexpr std::string_view keys[] = { kKWVideoClippingViewDrawKey, kKWVideoClippingViewStickerKey,
        kKWVideoClippingViewFilterKey, kKWVideoClippingViewDataKey };
    constexpr std::string_view rangeKeys[]
        = { kKWVideoClippingViewStartTimeKey, kKWVideoClippingViewEndTimeKey, kKWVideoClippingViewRateKey };
    rt::Ref<NSDictionary> editData;
    const uint8_t place = data[0] % 8;
    if (place == 0) {
        editData = rt::dynamicCast<NSDictionary>(value);
    } else if (place <= 4) {
        editData = NSDictionary::dictionary({ { NSString::string(keys[place - 1]), value } });
    } else {
        auto range = NSDictionary::dictionary({ { NSString::string(rangeKeys[place - 5]), value } });
        editData = NSDictionary::dictionary({ { NSString::string(kKWVideoClippingViewDataKey), range } });
    }

    auto clipping = rt::make<KWVideoClippingView>(CGRect { {}, { 200, 300 } });
    clipping->setPhotoEditData(editData);
    clippingEditDataFuzzCheck(std::isfinite(clipping->startTime()) && std::isfinite(clipping->endTime()));
    auto written = clipping->photoEditData();
    // A rate written out is one a player takes.
    if (auto range = written
            ? rt::dynamicCast<NSDictionary>(written->objectForKey(kKWVideoClippingViewDataKey))
            : nullptr) {
        auto rate = rt::dynamicCast<NSNumber>(range->objectForKey(kKWVideoClippingViewRateKey));
        clippingEditDataFuzzCheck(rate && rate->floatValue() >= 0.5f && rate->floatValue() <= 2.0f);
    }
    clipping->setPhotoEditData(written);
    (void)clipping->photoEditData();
    (void)clipping->overlayView();
    clipping = nullptr;

    // Only a range changes where playback goes.
    if (editData && rt::dynamicCast<NSDictionary>(editData->objectForKey(kKWVideoClippingViewDataKey)))
        clippingEditDataFuzzPlay(editData, (data[0] & 8) != 0);
    return 0;
}
