// The zip and compression plug-in behind the page scripts' zip API: packs a file or a folder into a
// zip archive, unpacks an archive into a folder, re-encodes an image (scaled, turned, clipped, as
// JPEG or PNG) and compresses a video to a lower bit rate, frame rate and size.
//
// Paths. Every source (the packed file or folder, the archive to unpack, the image, the video)
// must be readable by the file plug-in's rule: inside the application's places once symbolic links
// are resolved; else -4 (4 for the archive). Every output must be writable (PTPathUtil
// allowsWritePath, links resolved as well), else 5; an archive is unpacked into the folder's
// resolved place. Archives never reach outside the folder they are unpacked into nor expand past
// the unpack limit (JZZipArchive), and images and videos are written under a temporary name and
// renamed when complete.
//
// Codes: -99 image processing failed, -5 writing the result failed, -4 source missing or not
// readable (or a folder, for images and videos), -1 missing paths or a bad format option, 1 output
// exists and may not be replaced, 3 the archiver or compressor failed (also a GIF, which is never
// recompressed), 4 unpacking failed, 5 output not writable, 9 bad clip area.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/kivbase/PGPlugin.h"

#include <optional>
#include <span>
#include <string>

// The options of one image compression. Width, height and the clip are measurements
// (PT_Parse_GetMeasurement) relative to the image, read once its size is known.
class PGZCompressImgOptions final : public rt::Object {
    RT_CLASS(PGZCompressImgOptions, rt::Object)
public:
    PGZCompressImgOptions() = default;

    // parse:withContext:withBaseUrl: — an options object filled from a dictionary (anything else
    // leaves the defaults).
    static rt::Ref<PGZCompressImgOptions> parse(
        const rt::Object* options, QNDCoreAppContext* context, const NSURL* baseUrl);
    // The instance method of the same name.
    void parseWithContext(const rt::Object* options, QNDCoreAppContext* context, const NSURL* baseUrl);
    // parseFormat: — "png" (any case) gives 1, "jpg" or "jpeg" 0; else by the input path's extension.
    void parseFormat(const rt::Object* format);
    // parseScaleSize: — outputSize from width and height against the image size.
    void parseScaleSize(CGSize size);
    // parseClipSize: — clipRect and isClipValid against the turned image's size.
    void parseClipSize(CGSize size);
    // parseWidth:height:size:defalutSize:overflowSize:overflow:
    static CGSize parseWidth(const rt::Object* width, const rt::Object* height, CGSize size,
        CGSize defalutSize, CGSize overflowSize, bool overflow);

    bool isOverwrite { false };
    bool isClipValid { true };
    int outputFormat { 0 };
    int transform { 0 };
    std::string inputPath;
    std::string outputPath;
    double outputQuality { 0.5 };
    CGSize outputSize { 0, 0 };
    CGRect clipRect { { 0, 0 }, { 0, 0 } };

private:
    rt::Id m_width;
    rt::Id m_height;
    rt::Id m_clip;
};

// What the image steps of compressImage: made of the source's bytes: the encoded result and its
// size, or the code of the failure (0 when there is none).
struct PGZCompressedImage final {
    long long code { 0 };
    rt::Ref<NSData> encoded;
    CGSize size { 0, 0 };
};

class PGZip final : public PGPlugin {
    RT_CLASS(PGZip, PGPlugin)
public:
    PGZip() = default;

    // [source page path, archive page path, callbackId]: status 1 without a message.
    void compress(PGMethod*);
    // [archive page path, target folder page path, callbackId]: status 1 with 0, unpacked in the
    // background and answered on the main thread.
    void decompress(PGMethod*);
    // [options, callbackId]: {path, w, h, size}, worked out and answered on the global queue.
    void compressImage(PGMethod*);
    // [options, callbackId]: {tempFilePath, size}, answered on the compressor's thread.
    void compressVideo(PGMethod*);

    // The image steps of compressImage: on the source's bytes (GIF check, decoding, upright,
    // scale, turn, clip, encoding); `options` takes the sizes measured on the way.
    static PGZCompressedImage processImage(PGZCompressImgOptions& options, std::span<const uint8_t> bytes);

    // Code 9 has this plug-in's own text; every other code the base's.
    rt::Ref<NSString> errorMsgWithCode(long long code) override;

private:
    // The system path of the page path in arguments[index], or nothing.
    std::optional<std::string> systemPathAt(PGMethod*, size_t index) const;
    // The system path of a page path that may be read (see Paths), or nothing.
    std::optional<std::string> readableSource(const std::string& systemPath) const;
    // The image work of compressImage:, off the main thread; the answer's code or record.
    void runCompressImage(const rt::Ref<NSDictionary>& options, const rt::Ref<NSString>& callbackId,
        const rt::Ref<NSURL>& baseUrl);
};
