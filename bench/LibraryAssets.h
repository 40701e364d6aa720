// Rows that keep assets of the photo library between their runs.
#pragma once

#include "platform/photos/PHPhotoLibrary.h"

#include <string>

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

} // namespace bench
