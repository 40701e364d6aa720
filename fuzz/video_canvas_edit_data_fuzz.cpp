// The video canvas's edit data from pages of any shape: the input after its first byte is a JSON
// text, and the first byte places its value as the whole edit data, under the sound list's entry,
// as the list itself, as one list entry, or under one of an entry's four keys (texts, numbers,
// nulls, arrays, nested dictionaries; a text under the URL key becomes a file URL). Setting it,
// reading the edit data back and setting that again must not crash, every sound made must be a
// KWAudioItem, and what is read back must set the same sounds again.
#include "editor/unopened/video/KWAudioItem.h"
#include "editor/unopened/video/KWVideoEditingView.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void videoCanvasFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

rt::Ref<NSDictionary> videoCanvasEntry(std::string_view key, rt::Id value)
{
    return NSDictionary::dictionary({ { NSString::string(key), std::move(value) } });
}

// Each sound as (title, URL path, enabled): what a second reading must give again.
std::vector<std::string> videoCanvasSounds(const KWVideoEditingView& canvas)
{
    std::vector<std::string> sounds;
    if (!canvas.audioUrls())
        return sounds;
    for (const auto& element : *canvas.audioUrls()) {
        auto item = rt::dynamicCast<KWAudioItem>(element);
        videoCanvasFuzzCheck(static_cast<bool>(item));
        sounds.push_back(item->title() + "|" + (item->url() ? item->url()->path() : "-") + "|"
            + (item->isEnable() ? "on" : "off"));
    }
    return sounds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    rt::Id value = parsed.ok() ? parsed.value() : rt::Id(NSString::string(json));
    constexpr std::string_view entryKeys[]
        = { kKWVideoEditingViewAudioTitleKey, kKWVideoEditingViewAudioUrlKey,
              kKWVideoEditingViewAudioOriginalKey, kKWVideoEditingViewAudioEnableKey };
    auto wrapList = [](rt::Id list) {
        return videoCanvasEntry(kKWVideoEditingViewDataKey,
            videoCanvasEntry(kKWVideoEditingViewAudioUrlListKey, std::move(list)));
    };
    rt::Ref<NSDictionary> editData;
    const uint8_t place = data[0] % 8;
    if (place == 0) {
        editData = rt::dynamicCast<NSDictionary>(value);
    } else if (place == 1) {
        editData = videoCanvasEntry(kKWVideoEditingViewDataKey, value);
    } else if (place == 2) {
        editData = wrapList(value);
    } else if (place == 3) {
        editData = wrapList(NSArray::array({ value }));
    } else {
        const auto key = entryKeys[place - 4];
        if (auto text = rt::dynamicCast<NSString>(value); text && key == kKWVideoEditingViewAudioUrlKey)
            value = NSURL::fileURLWithPath(text->utf8());
        editData = wrapList(NSArray::array({ videoCanvasEntry(key, value) }));
    }

    auto canvas = rt::make<KWVideoEditingView>(CGRect { {}, { 375, 812 } });
    canvas->setPhotoEditData(editData);
    const auto first = videoCanvasSounds(*canvas);
    auto written = canvas->photoEditData();
    auto again = rt::make<KWVideoEditingView>(CGRect { {}, { 375, 812 } });
    again->setPhotoEditData(written);
    // What was read back sets the same sounds, unless it was the untouched original sound alone,
    // which the edit data leaves out.
    if (written && written->objectForKey(kKWVideoEditingViewDataKey))
        videoCanvasFuzzCheck(videoCanvasSounds(*again) == first);
    (void)again->photoEditData();
    return 0;
}
