// Change requests, made only inside a performChanges block (elsewhere they answer nothing): new
// assets from an image or video file, or from resources given as bytes or a file, and removals.
// The library applies a block's requests together after it returns: all of them or none.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSURL.h"
#include "platform/photos/PHAsset.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <vector>

// Stands for the asset a creation request will make: its local identifier is the new asset's.
class PHObjectPlaceholder final : public PHObject {
    RT_CLASS(PHObjectPlaceholder, PHObject)
public:
    PHObjectPlaceholder() = default;
    explicit PHObjectPlaceholder(std::string localIdentifier)
        : PHObject(std::move(localIdentifier))
    {
    }
};

enum PHAssetResourceType : long {
    PHAssetResourceTypePhoto = 1,
    PHAssetResourceTypeVideo = 2,
    PHAssetResourceTypeAudio = 3,
    PHAssetResourceTypeAlternatePhoto = 4,
    PHAssetResourceTypeFullSizePhoto = 5,
    PHAssetResourceTypeFullSizeVideo = 6,
};

class PHAssetResourceCreationOptions final : public rt::Object {
    RT_CLASS(PHAssetResourceCreationOptions, rt::Object)
public:
    PHAssetResourceCreationOptions() = default;
    rt::Ref<NSString> originalFilename() const { return m_filename ? nsstr(*m_filename) : nullptr; }
    void setOriginalFilename(rt::Ref<NSString> name)
    {
        m_filename = name ? std::optional<std::string>(name->utf8()) : std::nullopt;
    }
    rt::Ref<NSString> uniformTypeIdentifier() const { return m_uti ? nsstr(*m_uti) : nullptr; }
    void setUniformTypeIdentifier(rt::Ref<NSString> uti)
    {
        m_uti = uti ? std::optional<std::string>(uti->utf8()) : std::nullopt;
    }
    // A file resource is moved into the library (its source removed) rather than copied.
    bool shouldMoveFile() const { return m_move; }
    void setShouldMoveFile(bool move) { m_move = move; }

private:
    std::optional<std::string> m_filename;
    std::optional<std::string> m_uti;
    bool m_move { false };
};

class PHAssetChangeRequest : public rt::Object {
    RT_CLASS(PHAssetChangeRequest, rt::Object)
public:
    PHAssetChangeRequest() = default;

    // A new asset from a picture (or video) file; the file is copied.
    static rt::Ref<PHAssetChangeRequest> creationRequestForAssetFromImageAtFileURL(const NSURL* url);
    static rt::Ref<PHAssetChangeRequest> creationRequestForAssetFromVideoAtFileURL(const NSURL* url);
    // Removes the assets (ids of PHAsset objects in the array or vector).
    static void deleteAssets(const std::vector<rt::Ref<PHAsset>>& assets);
    static void deleteAssets(const PHFetchResult* assets);
    // Changes an existing asset (its creation date).
    static rt::Ref<PHAssetChangeRequest> changeRequestForAsset(const PHAsset* asset);

    // The new asset's date: the clock's when not set.
    rt::Ref<NSDate> creationDate() const { return m_date; }
    void setCreationDate(rt::Ref<NSDate> date) { m_date = std::move(date); }
    // Nothing for a request that creates no asset.
    rt::Ref<PHObjectPlaceholder> placeholderForCreatedAsset() const { return m_placeholder; }

    // What the library applies.
    struct Resource final {
        PHAssetResourceType type { PHAssetResourceTypePhoto };
        rt::Ref<NSData> data;
        std::string file;
        bool move { false };
        std::optional<std::string> originalFilename;
        std::optional<std::string> uti;
    };
    const std::vector<Resource>& resources() const { return m_resources; }
    // The asset an edit request changes; empty for a creation.
    const std::string& targetIdentifier() const { return m_target; }

protected:
    rt::Ref<NSDate> m_date;
    rt::Ref<PHObjectPlaceholder> m_placeholder;
    std::vector<Resource> m_resources;
    std::string m_target;
    // Registers the request with the change block running on this thread; false outside one.
    bool enlist(bool creates);
    static rt::Ref<PHAssetChangeRequest> fromFile(const NSURL* url, PHAssetResourceType type);
};

class PHAssetCreationRequest final : public PHAssetChangeRequest {
    RT_CLASS(PHAssetCreationRequest, PHAssetChangeRequest)
public:
    PHAssetCreationRequest() = default;
    static rt::Ref<PHAssetCreationRequest> creationRequestForAsset();
    static bool supportsAssetResourceTypes(const std::vector<PHAssetResourceType>& types);

    void addResourceWithData(PHAssetResourceType type, rt::Ref<NSData> data,
        const PHAssetResourceCreationOptions* options = nullptr);
    void addResourceWithFileURL(
        PHAssetResourceType type, const NSURL* url, const PHAssetResourceCreationOptions* options = nullptr);
};

namespace photos {

// The change block running on this thread collects its requests here.
struct ChangeTransaction final {
    std::vector<rt::Ref<PHAssetChangeRequest>> requests;
    std::vector<std::string> deletions;
};
ChangeTransaction* currentTransaction();

} // namespace photos
