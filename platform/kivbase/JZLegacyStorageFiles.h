// The two files that earlier versions of the storage plug-in left in an application's data
// directory, and the key of the encrypted one. The storage plug-in reads them on migration and the
// typed-script runtime exports the same texts to compiled modules, so both name these constants.
#pragma once

#include <string_view>

struct JZLegacyStorageFiles final {
    // A property list whose root is a dictionary of texts.
    static constexpr std::string_view kPropertyListName = "storage.plist";
    // The keyed archive of such a dictionary, encrypted with AES-128 (ECB, PKCS#7 padding).
    static constexpr std::string_view kArchiveName = "egarotsn";
    // The 16-character key of that archive.
    static constexpr std::string_view kArchiveKey = "qexmarvotlupsdyk";
};
