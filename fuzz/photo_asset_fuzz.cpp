// Arbitrary bytes as an asset's file, through every road a file takes into and out of the photo
// library: image requests (fit, fill or the whole picture; a degraded one first or not; fast or
// exact), data requests, creation requests from the bytes and from a file of them, and the older
// assets library's write of the bytes. Every road must end in an answer (a result or an error),
// pictures must stay within the bitmap limits and within the size asked for, data must be the
// bytes as stored, and a failed creation must say why.
#include "QuietLog.h"

#include "platform/base/NSData.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/ALAssetsLibrary.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHAssetChangeRequest.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;

// Only a request that never answers reaches this.
constexpr double kPhotoFuzzHang = 120;

[[noreturn]] void photoFuzzFail(const char* what)
{
    std::fprintf(stderr, "photo_asset_fuzz: %s (last log: %s)\n", what, quietLogLastLine().c_str());
    std::abort();
}

const std::string& photoFuzzFolder()
{
    static std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "photo-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            photoFuzzFail("no temporary folder");
        // The library keeps the files it makes in the data directory: keep them in ours.
        paths::setHomeDirectory(pattern + "/home");
        return pattern;
    }();
    return folder;
}

std::string photoFuzzWrite(const std::string& name, const uint8_t* data, size_t size)
{
    std::string path = photoFuzzFolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

constexpr double kPhotoFuzzWholePixels = 4'000'000;

// What the header says the first frame holds; infinity when no source reads it.
double photoFuzzPixels(const uint8_t* bytes, size_t length)
{
    auto source = CGImageSourceCreateWithData(NSData::dataWithBytes(std::span(bytes, length)), nullptr);
    auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr);
    auto number = [&](std::string_view key) {
        auto value = properties ? rt::dynamicCast<NSNumber>(properties->objectForKey(key)) : nullptr;
        return value ? value->doubleValue() : 0.0;
    };
    double pixels = number(kCGImagePropertyPixelWidth) * number(kCGImagePropertyPixelHeight);
    return pixels > 0 ? pixels : std::numeric_limits<double>::infinity();
}

bool withinBitmapLimits(const UIImage* image)
{
    auto bitmap = image->CGImage();
    return bitmap && bitmap->width() <= cg::kMaximumBitmapSide && bitmap->height() <= cg::kMaximumBitmapSide
        && bitmap->width() * bitmap->height() <= cg::kMaximumBitmapPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        (void)quietLogLastLine();
        quietVipsWarnings();
        (void)photoFuzzFolder();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t settings = data[0];
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;

    photos::resetLibrary();
    photos::resetImageRequestsForTests();
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);

    // The image and data roads.
    photos::AssetRecord record;
    record.file = photoFuzzWrite("asset.bin", bytes, length);
    record.originalFile = record.file;
    record.uniformTypeIdentifier = "public.jpeg";
    record.mediaType = PHAssetMediaTypeImage;
    record.pixelWidth = 1;
    record.pixelHeight = 1;
    record.degraded = settings & 1;
    auto stored = photos::assetRecord(photos::addAsset(record));
    if (!stored)
        photoFuzzFail("the library did not keep the asset");
    auto asset = rt::make<PHAsset>(*stored);
    auto options = rt::make<PHImageRequestOptions>();
    options->resizeMode
        = settings & 2 ? PHImageRequestOptionsResizeModeFast : PHImageRequestOptionsResizeModeExact;
    const PHImageContentMode mode = settings & 4 ? PHImageContentModeAspectFill : PHImageContentModeAspectFit;
    // The whole picture only for small ones: the decoders' own limits are far above what one run
    // of the instrumented tree can afford.
    const bool whole = (settings & 8) && photoFuzzPixels(bytes, length) <= kPhotoFuzzWholePixels;
    const CGSize target = whole ? PHImageManagerMaximumSize : CGSize { 48, 32 };
    std::mutex lock;
    size_t finalAnswers = 0;
    auto manager = PHImageManager::defaultManager();
    manager->requestImageForAsset(
        asset.get(), target, mode, options.get(), [&](UIImage* image, NSDictionary* info) {
            std::lock_guard guard(lock);
            auto degraded
                = info ? rt::dynamicCast<NSNumber>(info->objectForKey(PHImageResultIsDegradedKey)) : nullptr;
            if (!degraded || !degraded->boolValue())
                ++finalAnswers;
            if (!image) {
                if (!info || !info->objectForKey(PHImageErrorKey))
                    photoFuzzFail("no picture and no error");
                return;
            }
            if (!withinBitmapLimits(image))
                photoFuzzFail("a picture past the bitmap limits");
            // Fit never passes the box; fill covers it with the longer side free, but the shorter side
            // never passes it by more than the rounding up and fast mode's factor of two.
            CGSize shown = image->size();
            double shorter = std::min(shown.width, shown.height);
            if (whole)
                return;
            if (mode == PHImageContentModeAspectFit
                && (shown.width > 2 * target.width || shown.height > 2 * target.height))
                photoFuzzFail("a fitted picture larger than asked");
            if (mode == PHImageContentModeAspectFill
                && shorter > 2 * std::max(target.width, target.height) + 1)
                photoFuzzFail("a filled picture larger than asked");
        });
    bool dataMatches = true;
    manager->requestImageDataForAsset(
        asset.get(), nullptr, [&](NSData* answered, NSString*, UIImageOrientation, NSDictionary*) {
            std::lock_guard guard(lock);
            if (answered
                && (answered->length() != length
                    || !std::equal(answered->bytes().begin(), answered->bytes().end(), bytes)))
                dataMatches = false;
        });
    if (!photos::waitForImageRequests(kPhotoFuzzHang))
        photoFuzzFail("a request never answered");
    {
        std::lock_guard guard(lock);
        if (finalAnswers != 1)
            photoFuzzFail("not one final answer");
        if (!dataMatches)
            photoFuzzFail("data other than the stored bytes");
    }

    // The creation roads: from the bytes, and from a file of them (moved into the library).
    auto payload = NSData::dataWithBytes(std::span(bytes, length));
    rt::Ref<NSError> error;
    auto library = PHPhotoLibrary::sharedPhotoLibrary();
    bool created = library->performChangesAndWait(
        [&] {
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            request->addResourceWithData(PHAssetResourceTypePhoto, payload);
        },
        &error);
    if (!created && !error)
        photoFuzzFail("a creation from data failed without an error");
    std::string moved = photoFuzzWrite("moved.bin", bytes, length);
    created = library->performChangesAndWait(
        [&] {
            PHAssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
                NSURL::fileURLWithPath(moved).get());
        },
        &error);
    if (!created && !error)
        photoFuzzFail("a creation from a file failed without an error");

    // The older assets library, answering on main.
    bool answered = false;
    rt::make<ALAssetsLibrary>()->writeImageDataToSavedPhotosAlbum(
        payload.get(), nullptr, [&](NSURL* url, NSError* failure) {
            if (!url == !failure)
                photoFuzzFail("the assets library answered both or neither of a URL and an error");
            answered = true;
        });
    dsp::runUntil(
        dsp::Clock::now() + std::chrono::seconds(static_cast<int>(kPhotoFuzzHang)), [&] { return answered; });
    if (!answered)
        photoFuzzFail("the assets library never answered");

    // Whatever was made is removed with its files, so runs do not pile up in the data directory.
    std::vector<std::string> ids;
    for (const auto& each : photos::allAssetRecords())
        ids.push_back(each.localIdentifier);
    photos::deleteAssets(ids);
    return 0;
}
