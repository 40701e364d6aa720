// The sticker display's cache from dictionaries of any shape: the input after its first byte is a
// JSON text, and the first byte places its value as the whole cache, as the title list, as the page
// list, or as one title's or one sticker's dictionary inside an otherwise sound cache. Restoring,
// laying the display out, swiping its pages and taking the cache again must not crash; the cache
// written keeps one entry per title and per page, sizes finite and bounded, and no sticker left
// downloading; restoring what was written gives the same again.
#include "editor/unopened/stickers/JRCollectionViewTitleModel.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/JRStickerDisplayView.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void stickerCacheFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

size_t stickerCacheCount(const NSDictionary& cache, std::string_view key)
{
    auto list = rt::dynamicCast<NSArray>(cache.objectForKey(key));
    stickerCacheFuzzCheck(bool(list));
    return list->count();
}

// Every title's size reads back finite and within the model's bound; no sticker is downloading.
void stickerCacheFuzzCheckWritten(const NSDictionary& cache)
{
    for (const auto& title : *rt::dynamicCast<NSArray>(cache.objectForKey(kJRLocalTitleKey))) {
        auto form = rt::dynamicCast<NSDictionary>(title);
        stickerCacheFuzzCheck(bool(form));
        auto size = rt::dynamicCast<NSString>(form->objectForKey(kJRCollectionViewTitleModelSizeKey));
        stickerCacheFuzzCheck(bool(size));
        CGSize read = CGSizeFromString(size->utf8());
        for (double side : { read.width, read.height })
            stickerCacheFuzzCheck(std::isfinite(side) && side >= 0
                && side <= JRCollectionViewTitleModel::kJRTitleModelMaximumSide);
    }
    for (const auto& page : *rt::dynamicCast<NSArray>(cache.objectForKey(kJRLocalContentKey))) {
        for (const auto& sticker : *rt::dynamicCast<NSArray>(page)) {
            auto form = rt::dynamicCast<NSDictionary>(sticker);
            auto state
                = form ? rt::dynamicCast<NSNumber>(form->objectForKey(JRStickerContentStateKey)) : nullptr;
            stickerCacheFuzzCheck(state && state->longLongValue() != JRStickerContentStateDownloading);
        }
    }
}

rt::Ref<NSDictionary> stickerCacheSoundTitle()
{
    return NSDictionary::dictionary({ { nsstr(kJRCollectionViewTitleModelTitleKey), nsstr("Page") },
        { nsstr(kJRCollectionViewTitleModelSizeKey), nsstr("{40, 19}") } });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    dsp::VirtualClockScope clock;
    std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    rt::Id value = parsed.ok() ? parsed.value() : rt::Id(NSString::string(json));
    rt::Id cache;
    switch (data[0] % 5) {
    case 0:
        cache = value;
        break;
    case 1:
        cache = NSDictionary::dictionary(
            { { nsstr(kJRLocalTitleKey), value }, { nsstr(kJRLocalContentKey), rt::make<NSArray>() } });
        break;
    case 2:
        cache = NSDictionary::dictionary(
            { { nsstr(kJRLocalTitleKey), NSArray::array({ stickerCacheSoundTitle() }) },
                { nsstr(kJRLocalContentKey), value } });
        break;
    case 3:
        cache = NSDictionary::dictionary(
            { { nsstr(kJRLocalTitleKey), NSArray::array({ value, stickerCacheSoundTitle() }) },
                { nsstr(kJRLocalContentKey), rt::make<NSArray>() } });
        break;
    default:
        cache = NSDictionary::dictionary(
            { { nsstr(kJRLocalTitleKey), NSArray::array({ stickerCacheSoundTitle() }) },
                { nsstr(kJRLocalContentKey), NSArray::array({ NSArray::array({ value }) }) } });
        break;
    }

    auto display = rt::make<JRStickerDisplayView>(CGRect { {}, { 375, 370 } });
    display->setCacheData(cache);
    display->layoutIfNeeded();
    if (auto pages = display->collectionView()) {
        display->setStopAnimation(false);
        for (double offset : { 187.5, 375.0 * 3, -50.0 })
            pages->setContentOffset({ offset, 0 });
        display->layoutIfNeeded();
    }
    auto written = display->cacheData();
    stickerCacheFuzzCheck(stickerCacheCount(*written, kJRLocalTitleKey) == display->titles().size());
    stickerCacheFuzzCheck(stickerCacheCount(*written, kJRLocalContentKey) == display->contents().size());
    stickerCacheFuzzCheckWritten(*written);

    auto again = rt::make<JRStickerDisplayView>(CGRect { {}, { 375, 370 } });
    again->setCacheData(written);
    auto rewritten = again->cacheData();
    stickerCacheFuzzCheck(rewritten->isEqual(written.get()));
    dsp::runUntilIdle();
    JRConfigTool::free();
    return 0;
}
