// The library's state behind PHPhotoLibrary, PHAsset and the change requests (inside this folder
// only). One lock guards it; nothing calls out while holding it.
#pragma once

#include "platform/photos/PHPhotoLibrary.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace photos {

struct Store final {
    struct Pending final {
        bool plain { false };
        std::function<void(PHAuthorizationStatus)> handler;
    };

    std::mutex lock;
    // In the library's order: the folder's, then new assets.
    std::vector<AssetRecord> assets;
    std::vector<AlbumRecord> albums;
    PHAuthorizationStatus status { PHAuthorizationStatusNotDetermined };
    std::vector<std::string> limited;
    PromptAnswer answer { PromptAnswer::Grant };
    std::vector<std::string> answerIds;
    std::vector<Pending> pending;
    size_t prompts { 0 };
    // Set: the next change fails, with an error object when true.
    std::optional<bool> failNext;
    size_t changes { 0 };
    std::vector<rt::Weak<rt::Object>> observers;

    bool visibleLocked(const std::string& id) const;
    const AssetRecord* findLocked(const std::string& id) const;
    AssetRecord* findLocked(const std::string& id);
};

Store& store();
AlbumRecord cameraRoll(std::string title);
std::string freshIdentifier();
// Posts one PHChange to the observers on the library queue.
void postChange(std::vector<std::string> inserted, std::vector<std::string> removed, bool accessChanged);
size_t removeAssetsLocked(Store& s, const std::vector<std::string>& ids, std::vector<std::string>& removed);
// The scripted failure of the next change, taken (consumed).
std::optional<bool> takeScriptedFailure();
// Nothing when the access lets the application change the library; else 3311 (3310 restricted).
rt::Ref<NSError> accessError();
// Runs a change block and applies its requests (see PHAssetChangeRequest.cpp).
bool applyChanges(const std::function<void()>& changes, rt::Ref<NSError>* error);

} // namespace photos
