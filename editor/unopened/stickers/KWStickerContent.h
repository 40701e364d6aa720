// One page of the sticker bar: its title and its sticker sources in display order. A source is a
// URL (remote image, image file or folder of images), a photo-library asset, or one of the three
// texts below that stand for whole groups of stickers; the bar expands them and ignores anything
// else. Immutable once made.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string_view>

// Every file of the editing bundle's "stickers" folder, ordered by name.
inline constexpr std::string_view KWStickerContentDefaultSticker = "KWStickerContentDefaultSticker";
// Every image of the library's user-library album, newest first.
inline constexpr std::string_view KWStickerContentAllAlbum = "KWStickerContentAllAlbum";
// Prefix: the rest of the text is an album's title, whose images come newest first.
inline constexpr std::string_view KWStickerContentCustomAlbum = "KWStickerContentCustomAlbum";

class KWStickerContent : public rt::Object {
    RT_CLASS(KWStickerContent, rt::Object)
public:
    KWStickerContent() = default;
    KWStickerContent(rt::Ref<NSString> title, rt::Ref<NSArray> contents);

    static rt::Ref<KWStickerContent> stickerContentWithTitle(
        rt::Ref<NSString> title, rt::Ref<NSArray> contents);
    // Through the runtime, stickerContentWithTitle:contents: makes an instance of the receiving
    // class and sends it this.
    rt::Ref<KWStickerContent> initWithTitle(rt::Ref<NSString> title, rt::Ref<NSArray> contents);

    // A page whose title is nil or empty is dropped by the sticker bar.
    const rt::Ref<NSString>& title() const { return m_title; }
    const rt::Ref<NSArray>& contents() const { return m_contents; }

private:
    rt::Ref<NSString> m_title;
    rt::Ref<NSArray> m_contents;
};
