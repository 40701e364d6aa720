// The capture options that the camera and gallery plug-ins share: the page's option dictionary as
// typed fields with fixed defaults, parsed once per call. While a pick or a crop runs, the same
// object is the picker manager's `option`, where the picker and the photo editor read it; the photo
// editor reads the crop fields and writes none of them.
//
// Parsing never fails: a missing key or a value of another type keeps the field's default, and a
// value of any type or size (NaN, huge numbers, texts for numbers) reads to a bounded field. The
// readings every parse shares are those of the page's scripts: a number is true when non-zero, a
// text by its leading letter or digit (NSString::boolValue); a text's integer is its leading
// decimal number, 0 when there is none.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class PGBaseOption : public rt::Object {
    RT_CLASS(PGBaseOption, rt::Object)
public:
    PGBaseOption() = default;

    // The file name or directory results go to, page-relative as the page gave it.
    const rt::Ref<NSString>& savePath() const { return m_savePath; }
    void setSavePath(rt::Ref<NSString> path) { m_savePath = std::move(path); }
    // The popover anchor in the calling frame's coordinates; usable only while rectValid.
    CGRect rect() const { return m_rect; }
    void setRect(CGRect rect) { m_rect = rect; }
    bool rectValid() const { return m_rectValid; }
    void setRectValid(bool valid) { m_rectValid = valid; }
    // The script call's callback id; the plug-in sets it.
    const rt::Ref<NSString>& callbackId() const { return m_callbackId; }
    void setCallbackId(rt::Ref<NSString> callbackId) { m_callbackId = std::move(callbackId); }
    // Present and dismiss the picker animated.
    bool animation() const { return m_animation; }
    void setAnimation(bool animation) { m_animation = animation; }
    // The "width" and "height" of the crop object as integers; 0 when absent.
    int32_t cropWidth() const { return m_cropWidth; }
    void setCropWidth(int32_t width) { m_cropWidth = width; }
    int32_t cropHeight() const { return m_cropHeight; }
    void setCropHeight(int32_t height) { m_cropHeight = height; }
    // JPEG quality of a cropped image, 1 to 100 once parsed (a page's value outside is held at the
    // nearer end, so every encoder may divide it by 100 as it is).
    int32_t quality() const { return m_quality; }
    void setQuality(int32_t quality) { m_quality = quality; }
    // Whether the plug-in scales the editor's cropped image to the crop size before encoding it.
    bool resize() const { return m_resize; }
    void setResize(bool resize) { m_resize = resize; }
    // A cropped image also goes into the photo library.
    bool saveToAlbum() const { return m_saveToAlbum; }
    void setSaveToAlbum(bool save) { m_saveToAlbum = save; }
    // The page's "crop" object, or nothing when the page gave none.
    const rt::Ref<NSDictionary>& crop() const { return m_crop; }
    void setCrop(rt::Ref<NSDictionary> crop) { m_crop = std::move(crop); }
    // Exported videos are compressed.
    bool videoCompress() const { return m_videoCompress; }
    void setVideoCompress(bool compress) { m_videoCompress = compress; }
    // The image sizes the page accepts: 0 compressed only, 1 original only, 2 either.
    int64_t compressMode() const { return m_compressMode; }
    void setCompressMode(int64_t mode) { m_compressMode = mode; }

    // A crop of a fixed output size was asked for: the crop-only editor turns the image itself.
    bool hasFixedCropSize() const { return m_crop && m_cropWidth >= 1 && m_cropHeight >= 1; }

    // The part of a call's options both plug-ins' pickers share: the file name under
    // g_qnd_string_filename when it is a non-empty text, else "_doc/gallery_temp/". The popover
    // rectangle is not read here (`staffRect`, the calling frame's bounds, is kept for it).
    virtual void parse(const rt::Object* options, CGRect staffRect);

protected:
    // The crop object's rules, the same for a pick and a capture: "width" and "height" as integers,
    // "quality" (truncated; 0 or missing gives 80; held to 1-100), and "resize" and "saveToAlbum"
    // only when given. `crop` then holds the dictionary.
    void parseCrop(const rt::Ref<NSDictionary>& crop);
    // "sizeType", an array of texts: "original" alone gives 1, "compressed" alone 0; both, neither or
    // another value keeps the default.
    void parseSizeType(const rt::Object* sizeType);

    rt::Ref<NSString> m_savePath;
    CGRect m_rect {};
    bool m_rectValid { false };
    rt::Ref<NSString> m_callbackId;
    bool m_animation { true };
    int32_t m_cropWidth { 0 };
    int32_t m_cropHeight { 0 };
    int32_t m_quality { 0 };
    bool m_resize { false };
    bool m_saveToAlbum { false };
    rt::Ref<NSDictionary> m_crop;
    bool m_videoCompress { false };
    int64_t m_compressMode { 0 };
};
