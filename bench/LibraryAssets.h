// Rows that keep assets of the photo library between their runs.
#pragma once

#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"

#include <string>
#include <vector>

namespace bench {

// Whether the library still holds the asset `id` made from `file`. Rows of several files reset the
// library and fill it with their own assets; with the repetitions of rows interleaved
// (--benchmark_enable_random_interleaving) one of them may have run since the assets were made,
// and an identifier may then name another file or nothing.
inline bool libraryHolds(const std::string& id, const std::string& file)
{
    auto record = photos::assetRecord(id);
    return record && record->file == file;
}

// Whether the library still holds every one of `assets`, made in turn from `files`.
inline bool libraryHoldsAll(
    const std::vector<rt::Ref<PHAsset>>& assets, const std::vector<std::string>& files)
{
    if (assets.empty() || assets.size() != files.size())
        return false;
    for (size_t i = 0; i < assets.size(); ++i) {
        if (!libraryHolds(assets[i]->localIdentifier()->utf8(), files[i]))
            return false;
    }
    return true;
}

} // namespace bench
