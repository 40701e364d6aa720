// The video clipping view's edit data from pages of any shape: the input after its first byte is a
// JSON text, and the first byte places its value as the whole edit data, under one of the four
// keys, or under one of the range entry's three keys (numbers of any size, texts, nulls, arrays,
// nested dictionaries). Setting it, reading the edit data back, setting that again and making the
// overlay must not crash, the range must stay numbers and a rate written out must be one a player
// takes (0.5 to 2.0).
#include "editor/unopened/video/KWVideoClippingView.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void clippingEditDataFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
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
    return 0;
}
