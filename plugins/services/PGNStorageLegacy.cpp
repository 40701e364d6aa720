#include "plugins/services/PGNStorageLegacy.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/PropertyList.h"
#include "platform/kivbase/JZDataHelpers.h"

namespace {

std::optional<PGNStorageLegacyPairs> pairsOfDictionary(const NSDictionary& dictionary)
{
    PGNStorageLegacyPairs out;
    for (auto& [key, value] : dictionary) {
        auto name = rt::dynamicCast<NSString>(key);
        auto text = rt::dynamicCast<NSString>(value);
        if (name && text)
            out.pairs.emplace_back(name, text);
        else
            ++out.skipped;
    }
    return out;
}

} // namespace

std::optional<PGNStorageLegacyPairs> PGNStorageLegacy::readPropertyList(const std::string& path)
{
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return std::nullopt;
    auto root = rt::dynamicCast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
        data.get(), NSPropertyListMutableContainersAndLeaves));
    if (!root)
        return std::nullopt;
    return pairsOfDictionary(*root);
}

std::optional<PGNStorageLegacyPairs> PGNStorageLegacy::readArchive(const std::string& path)
{
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return std::nullopt;
    auto plain = JZDataHelpers::jz_AESDecryptWithKey(data->bytes(), kArchiveKey);
    if (!plain)
        return std::nullopt;
    return unarchiveDictionary(*plain);
}

std::optional<PGNStorageLegacyPairs> PGNStorageLegacy::unarchiveDictionary(std::span<const uint8_t> bytes)
{
    auto root = rt::dynamicCast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithBytes(bytes));
    if (!root)
        return std::nullopt;
    return pairsOfDictionary(*root);
}
