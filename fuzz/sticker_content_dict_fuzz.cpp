// Sticker dictionaries of any shape, as the sticker bar's cache hands them back: the input after
// its first byte is a JSON text (or, when it is none, the text itself). The first byte places the
// value as the whole dictionary, under the content key, under the state key, or as a URL made from
// its text under the content key. A sticker made from it must have a type of 0 to 3, write a
// dictionary that never holds state 1 and reads back to the same content and state, and answer a
// load of a sticker that is not ready at once with nothing.
#include "QuietLog.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Message.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void stickerContentFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

bool stickerContentSameObject(const rt::Id& a, const rt::Id& b)
{
    return a == b || (a && b && a->isEqual(b.get()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietLogLastLine();
    if (size < 1)
        return 0;
    std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    rt::Id value = parsed.ok() ? parsed.value() : rt::Id(NSString::string(json));
    rt::Id dictionary;
    switch (data[0] % 4) {
    case 0:
        dictionary = value;
        break;
    case 1:
        dictionary = NSDictionary::dictionary({ { nsstr(JRStickerContentContentKey), value } });
        break;
    case 2:
        dictionary = NSDictionary::dictionary({ { nsstr(JRStickerContentStateKey), value } });
        break;
    default: {
        auto text = rt::dynamicCast<NSString>(value);
        rt::Id url = NSURL::URLWithString(text ? text->utf8() : std::string(json));
        dictionary = NSDictionary::dictionary({ { nsstr(JRStickerContentContentKey), url ? url : value },
            { nsstr(JRStickerContentStateKey), NSNumber::numberWithInt(data[0] / 4 % 5) } });
        break;
    }
    }

    // Through the runtime, as the bar's cache reaches it: anything may arrive.
    auto sticker = rt::send<rt::Ref<JRStickerContent>>(
        rt::make<JRStickerContent>(), rt::sel("initWithDictionary:"), dictionary);
    stickerContentFuzzCheck(bool(sticker));
    stickerContentFuzzCheck(
        sticker->type() >= JRStickerContentTypeNone && sticker->type() <= JRStickerContentTypeAsset);
    stickerContentFuzzCheck(sticker->progress() == 0);

    const int64_t state = sticker->state();
    auto written = sticker->dictionary();
    auto writtenState = rt::dynamicCast<NSNumber>(written->objectForKey(JRStickerContentStateKey));
    stickerContentFuzzCheck(
        writtenState && writtenState->longLongValue() != JRStickerContentStateDownloading);
    stickerContentFuzzCheck(sticker->state() == (state == JRStickerContentStateDownloading ? 0 : state));
    auto back = rt::make<JRStickerContent>()->initWithDictionary(written.get());
    stickerContentFuzzCheck(back->state() == sticker->state());
    stickerContentFuzzCheck(stickerContentSameObject(back->content(), sticker->content()));

    // Not ready, or of no known type: the loads answer at once, with nothing. (A ready file or
    // download is left alone: its bytes are not the fuzzer's to choose.)
    if (sticker->state() != JRStickerContentStateReady || sticker->type() == JRStickerContentTypeNone) {
        int answers = 0;
        sticker->jr_getImage([&](rt::Ref<UIImage> image, bool degraded) {
            stickerContentFuzzCheck(!image && !degraded);
            ++answers;
        });
        sticker->jr_getData([&](rt::Ref<NSData> bytes) {
            stickerContentFuzzCheck(!bytes);
            ++answers;
        });
        stickerContentFuzzCheck(answers == 2);
        sticker->jr_getImageAndData([](rt::Ref<NSData>, rt::Ref<UIImage>) { std::abort(); });
    }
    return 0;
}
