// What the library keeps of one asset and one album. PHAsset and PHAssetCollection are views of
// these; the image manager reads the asset's record to find its file and its scripted behaviour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum PHAssetMediaType : long {
    PHAssetMediaTypeUnknown = 0,
    PHAssetMediaTypeImage = 1,
    PHAssetMediaTypeVideo = 2,
    PHAssetMediaTypeAudio = 3,
};

enum PHAssetMediaSubtype : unsigned long {
    PHAssetMediaSubtypeNone = 0,
    PHAssetMediaSubtypePhotoPanorama = 1 << 0,
    PHAssetMediaSubtypePhotoHDR = 1 << 1,
    PHAssetMediaSubtypePhotoScreenshot = 1 << 2,
    PHAssetMediaSubtypePhotoLive = 1 << 3,
    PHAssetMediaSubtypePhotoDepthEffect = 1 << 4,
    PHAssetMediaSubtypeVideoStreamed = 1 << 16,
    PHAssetMediaSubtypeVideoHighFrameRate = 1 << 17,
    PHAssetMediaSubtypeVideoTimelapse = 1 << 18,
};

namespace photos {

// An asset kept "in the cloud": fetching it reports these progress values (0 to 1) in order, then
// delivers, or fails with PHPhotosErrorNetworkError when `fails`.
struct CloudSteps final {
    std::vector<double> progress;
    bool fails { false };
    bool operator==(const CloudSteps&) const = default;
};

struct AssetRecord final {
    std::string localIdentifier;
    // The bytes of the current version, and of the first imported one (the same file when the
    // asset was never edited). Absolute paths.
    std::string file;
    std::string originalFile;
    // The file name the asset reports; nothing when it has none.
    std::optional<std::string> filename;
    // "public.jpeg", "public.heic", "com.compuserve.gif", "public.mpeg-4" …
    std::string uniformTypeIdentifier;
    PHAssetMediaType mediaType { PHAssetMediaTypeUnknown };
    unsigned long mediaSubtypes { PHAssetMediaSubtypeNone };
    // As displayed: the stored size turned by the EXIF orientation. 0×0 when unknown (audio).
    long pixelWidth { 0 };
    long pixelHeight { 0 };
    // The EXIF orientation of the stored image (1 to 8) when the file states one.
    std::optional<int> orientation;
    double duration { 0 };
    // Seconds since 1970.
    double creationDate { 0 };
    // Set when the asset lives in the cloud only: fetching it needs network access.
    std::optional<CloudSteps> cloud;
    // Whether image requests deliver a degraded picture before the final one (never in
    // high-quality delivery).
    bool degraded { false };
    // The file could not be read as the media the record says (no decoder or probe reads it); its
    // requests answer no result with PHPhotosErrorInvalidResource.
    bool unreadable { false };
    // The file is not there; its requests answer PHPhotosErrorMissingResource.
    bool missing { false };
    // The file lives in the library's own folder (made by a change request), so removing the asset
    // removes it; files of the folder the library was built from are only ever read.
    bool ownsFile { false };
};

enum class AlbumKind : uint8_t { AssetCollection, Folder };

struct AlbumRecord final {
    std::string localIdentifier;
    long type { 0 };
    long subtype { 0 };
    std::string title;
    std::vector<std::string> assetIdentifiers;
    // The count the album estimates, when the folder's manifest gives one.
    std::optional<long> estimatedCount;
    // The title of the folder (collection list) the album sits in; empty at the top level.
    std::string folder;
    // The user library album (camera roll) holds every asset, in the library's order.
    bool holdsEverything() const;
};

} // namespace photos
