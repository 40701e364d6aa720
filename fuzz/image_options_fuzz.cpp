// The image steps of the zip plug-in's compressImage: with arbitrary options and arbitrary image
// bytes. The first two bytes give the length of a JSON text of options, the rest are the image.
// The options are parsed as a page's would be (with a source path, so that every option is read),
// then the image is decoded, turned, scaled, clipped and encoded. Every outcome must be an answer:
// a failure code, or an encoded image of a size that fits the bitmap limits. Nothing may crash.
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "plugins/services/PGZip.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        // Options without "dst" name a new file in the documents; keep them out of the real home.
        std::string pattern = (std::filesystem::temp_directory_path() / "image-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        paths::setHomeDirectory(pattern);
        return true;
    }();
    (void)once;
    if (size < 2)
        return 0;
    size_t jsonLength
        = std::min<size_t>(size - 2, static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
    std::string_view json(reinterpret_cast<const char*>(data + 2), jsonLength);
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    auto dictionary = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
    auto options = dictionary ? dictionary->mutableCopy() : NSMutableDictionary::dictionary();
    options->setObject(nsstr("/fuzz/input.jpg"), "src");
    options->setObject(nsstr("/fuzz/output"), "dst");
    auto read = PGZCompressImgOptions::parse(options.get(), nullptr, nullptr);
    if (read->outputQuality < 0 || read->outputQuality > 1
        || (read->transform != 0 && read->transform != 90 && read->transform != 180
            && read->transform != 270))
        std::abort();
    std::span<const uint8_t> image(data + 2 + jsonLength, size - 2 - jsonLength);
    PGZCompressedImage result = PGZip::processImage(*read, image);
    if (result.code == 0 && (!result.encoded || result.encoded->length() == 0))
        std::abort();
    if (result.code != 0 && result.encoded)
        std::abort();
    return 0;
}
