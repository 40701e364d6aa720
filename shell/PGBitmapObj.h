// A bitmap a page keeps: an image in memory that can be dropped and reloaded on demand from its
// file (`autoLoadResPath`), loaded from files and data URLs, saved as PNG or JPEG, and encoded back
// to a data URL. File work runs on the engine's background queue; the image is guarded so those
// readers and the main thread may meet.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <optional>
#include <string>

enum class PGBitmapFormat : long { PNG = 0, JPEG = 1 };

class PGBitmapObj final : public rt::Object {
    RT_CLASS(PGBitmapObj, rt::Object)
public:
    // What a file read found, before it is applied to a bitmap on the main thread.
    struct FileRead {
        long code { 0 };
        rt::Ref<UIImage> image;
        std::string path;
        rt::Ref<NSString> imageType;
    };

    PGBitmapObj() = default;
    // The reload file is `path` when it exists, else its retina variant when that does.
    rt::Ref<PGBitmapObj> initWithPath(const std::optional<std::string>& path);

    // The image, loaded from `autoLoadResPath` first when it was dropped.
    rt::Ref<UIImage> imgObj();
    // Stores an image that no file holds yet (so it needs a backup before it is dropped).
    void setImgObj(rt::Ref<UIImage> image);
    bool imgObjNeedBackup() const;
    bool hasImageInMemory() const;

    rt::Ref<NSString> uuid() const { return m_uuid; }
    void setUuid(rt::Ref<NSString> uuid) { m_uuid = std::move(uuid); }
    rt::Ref<NSString> createId() const { return m_createId; }
    void setCreateId(rt::Ref<NSString> createId) { m_createId = std::move(createId); }
    std::string autoLoadResPath() const;
    rt::Ref<NSString> imageType() const;

    // Reads a file (or its retina variant) into an image: 0, -4 (no file), 10 (no image). Any thread.
    static FileRead readFile(const std::string& path);
    // Takes what readFile found (when it made an image): the image, its file and its type.
    void applyRead(const FileRead& read);
    // Decodes a data URL or a plain Base64 text into the image: 0, 9 or 10.
    long loadBase64Data(const NSString* text);
    // Writes the image (any thread): 0 with the metadata, 1 (exists), -5 (write failed), 11 (no
    // image), 12 (no data). `clip` is in the image's points.
    long saveToFile(const std::string& path, bool overwrite, PGBitmapFormat format, double quality,
        std::optional<CGRect> clip, rt::Ref<NSDictionary>* metaData);
    // Drops the image from memory, writing it out first when no file holds it.
    void recycle();
    // {"__id__": uuid, "id": createId or null}; nothing without a uuid.
    rt::Ref<NSDictionary> toJSON() const;
    // "data:image/<png|jpeg>;base64,..." as the bytes are encoded; nothing without an image.
    rt::Ref<NSString> toBase64Data();
    // "gif", "tiff", "webp", "png", "jpeg" by the first bytes, or nothing.
    static rt::Ref<NSString> contentTypeForImageData(std::span<const uint8_t> bytes);

private:
    mutable std::recursive_mutex m_lock;
    rt::Ref<UIImage> m_image;
    bool m_needBackup { false };
    rt::Ref<NSString> m_uuid;
    rt::Ref<NSString> m_createId;
    std::string m_autoLoadResPath;
    rt::Ref<NSString> m_imageType;
};
