// One sticker of a page: its source (a URL, remote or file, or a photo-library asset), whether it
// has been loaded, its download progress, an in-memory dictionary form the sticker bar keeps
// between showings, and three loads of its bytes and image. Only a ready sticker (state 2) loads;
// every load answers on the main queue.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <functional>
#include <string_view>

inline constexpr std::string_view JRStickerContentContentKey = "JRStickerContent_content";
inline constexpr std::string_view JRStickerContentStateKey = "JRStickerContent_state";

enum JRStickerContentType : int64_t {
    JRStickerContentTypeNone = 0,
    JRStickerContentTypeRemote = 1,
    JRStickerContentTypeFile = 2,
    JRStickerContentTypeAsset = 3,
};

enum JRStickerContentState : int64_t {
    JRStickerContentStateNone = 0,
    JRStickerContentStateDownloading = 1,
    JRStickerContentStateReady = 2,
    JRStickerContentStateFailed = 3,
};

using JRStickerDataBlock = std::function<void(rt::Ref<NSData>)>;
// image, whether it is a degraded first answer of the photo library.
using JRStickerImageBlock = std::function<void(rt::Ref<UIImage>, bool)>;
using JRStickerImageAndDataBlock = std::function<void(rt::Ref<NSData>, rt::Ref<UIImage>)>;

class JRStickerContent : public rt::Object {
    RT_CLASS(JRStickerContent, rt::Object)
public:
    JRStickerContent() = default;

    static rt::Ref<JRStickerContent> stickerContentWithContent(rt::Id content);
    // content, state 0, progress 0.
    rt::Ref<JRStickerContent> initWithContent(rt::Id content);
    // Content from "JRStickerContent_content", state from the integer value of
    // "JRStickerContent_state" (0 when absent or not a number or text), progress 0. Values of any
    // kind are taken; a state outside 0 to 3 is kept as it is and loads nothing.
    rt::Ref<JRStickerContent> initWithDictionary(const NSDictionary* dictionary);
    // The dictionary form; a downloading sticker is written, and left, in state 0, so a later
    // showing starts its download again.
    rt::Ref<NSDictionary> dictionary();

    // From the content, on every read: an NSURL of scheme "file" is a file, any other NSURL
    // (also one without a scheme) is remote, a PHAsset is an asset, anything else none.
    JRStickerContentType type() const;

    const rt::Id& content() const { return m_content; }
    void setContent(rt::Id content) { m_content = std::move(content); }
    int64_t state() const { return m_state; }
    void setState(int64_t state) { m_state = state; }
    float progress() const { return m_progress; }
    void setProgress(float progress) { m_progress = progress; }

    // The bytes: the download cache (remote), the file (file) or the library's bytes (asset).
    void jr_getData(JRStickerDataBlock block) const;
    // The image: bytes decoded to fit a square of the screen's longer side, or the library's image
    // at the screen's width (which may answer a degraded one first).
    void jr_getImage(JRStickerImageBlock block) const;
    // Both, once both are in; never when either load yields nothing. Degraded images are skipped.
    void jr_getImageAndData(JRStickerImageAndDataBlock block) const;

private:
    float m_progress { 0 };
    rt::Id m_content;
    int64_t m_state { JRStickerContentStateNone };
};
