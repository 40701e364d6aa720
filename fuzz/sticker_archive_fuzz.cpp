// Reads arbitrary bytes as a keyed archive of a text item or of its text, as the item layer restores
// its items: the reader must answer an item, a text or nothing, never crash. What it answers is then
// used as the editor uses it: rendered (text, background and shadow from whatever the archive held),
// given a view, asked for a frame, and archived again, which must work and read back.
#include "editor/KWStickerItem.h"
#include "editor/KWText.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/uikit/UIScreen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

void stickerArchiveFuzzRearchive(const rt::Object* object)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(object);
    if (!data) {
        std::fprintf(stderr, "a read item does not archive: %s\n", object->describe().c_str());
        std::abort();
    }
    if (!NSKeyedUnarchiver::unarchiveObjectWithData(data.get())) {
        std::fprintf(stderr, "an item's archive does not read back: %s\n", object->describe().c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool screen = [] {
        UIScreen::setMainScreen({ 320, 480 }, 1, {});
        return true;
    }();
    (void)screen;

    rt::Id object = NSKeyedUnarchiver::unarchiveObjectWithBytes(std::span<const uint8_t>(data, size));
    if (auto text = rt::dynamicCast<KWText>(object)) {
        stickerArchiveFuzzRearchive(text.get());
        auto item = rt::make<KWStickerItem>()->init();
        item->setText(text);
        item->displayImage();
        return 0;
    }
    auto item = rt::dynamicCast<KWStickerItem>(object);
    if (!item)
        return 0;
    stickerArchiveFuzzRearchive(item.get());
    item->displayImage();
    item->displayView();
    // A video item's frames would read whatever file the archive names.
    if (!item->asset())
        item->displayImageAtTime(1.5);
    // Rendered again from the text, as after an edit, rather than from a cached picture.
    item->setText(item->text());
    item->displayImage();
    return 0;
}
