// Reading the two storage files that earlier versions of the storage plug-in left in an
// application's data directory:
//
//     "storage.plist"  a property list (XML or binary) whose root is a dictionary of texts
//     "egarotsn"       the keyed archive (a binary property list in the NSKeyedArchiver layout)
//                      of such a dictionary, encrypted with AES-128 in ECB mode with PKCS#7
//                      padding under the 16-character key "qexmarvotlupsdyk"
//
// A read answers the pairs whose key and value are both texts (other pairs are left out, as the
// storage holds texts only), or nothing when the file is missing or cannot be read, decrypted,
// unarchived or has no dictionary at its root; such a file must be kept, not deleted.
#pragma once

#include "platform/base/NSString.h"
#include "platform/kivbase/JZLegacyStorageFiles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PGNStorageLegacyPairs final {
    std::vector<std::pair<rt::Ref<NSString>, rt::Ref<NSString>>> pairs;
    // Pairs of the file that were no texts and could not be imported.
    size_t skipped { 0 };
};

class PGNStorageLegacy final {
public:
    static constexpr std::string_view kPropertyListName = JZLegacyStorageFiles::kPropertyListName;
    static constexpr std::string_view kArchiveName = JZLegacyStorageFiles::kArchiveName;
    static constexpr std::string_view kArchiveKey = JZLegacyStorageFiles::kArchiveKey;

    // The pairs of a "storage.plist" file, or nothing.
    static std::optional<PGNStorageLegacyPairs> readPropertyList(const std::string& path);
    // The pairs of an "egarotsn" file, or nothing.
    static std::optional<PGNStorageLegacyPairs> readArchive(const std::string& path);
    // The pairs of an unencrypted keyed archive of a dictionary, or nothing.
    static std::optional<PGNStorageLegacyPairs> unarchiveDictionary(std::span<const uint8_t> bytes);
};
