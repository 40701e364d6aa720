#include "plugins/services/PGNStorageLegacy.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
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

// The object index a keyed-archive reference ({"CF$UID" = n}) names, or nothing.
std::optional<size_t> uidOf(const rt::Id& value)
{
    auto reference = rt::dynamicCast<NSDictionary>(value);
    if (!reference || reference->count() != 1)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(reference->objectForKey("CF$UID"));
    if (!number || number->isFloatingPoint() || number->longLongValue() < 0)
        return std::nullopt;
    return static_cast<size_t>(number->longLongValue());
}

// What an archived object is when it can only be a text: a plain text, or an archived mutable
// text ({"NS.string" = ...}); anything else is no text.
rt::Ref<NSString> textOf(const NSArray& objects, const rt::Id& reference)
{
    auto index = uidOf(reference);
    if (!index || *index >= objects.count())
        return nullptr;
    rt::Id object = objects.items()[*index];
    if (auto text = rt::dynamicCast<NSString>(object))
        return *index == 0 ? nullptr : text; // object 0 is "$null"
    if (auto archived = rt::dynamicCast<NSDictionary>(object))
        return rt::dynamicCast<NSString>(archived->objectForKey("NS.string"));
    return nullptr;
}

bool isDictionaryClass(const NSArray& objects, const NSDictionary& object)
{
    auto index = uidOf(object.objectForKey("$class"));
    if (!index || *index >= objects.count())
        return false;
    auto description = rt::dynamicCast<NSDictionary>(objects.items()[*index]);
    auto name = description ? rt::dynamicCast<NSString>(description->objectForKey("$classname")) : nullptr;
    return name && (name->utf8() == "NSDictionary" || name->utf8() == "NSMutableDictionary");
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
    auto archive = rt::dynamicCast<NSDictionary>(
        NSPropertyListSerialization::propertyListWithBytes(bytes, NSPropertyListImmutable));
    if (!archive)
        return std::nullopt;
    auto archiver = rt::dynamicCast<NSString>(archive->objectForKey("$archiver"));
    auto objects = rt::dynamicCast<NSArray>(archive->objectForKey("$objects"));
    auto top = rt::dynamicCast<NSDictionary>(archive->objectForKey("$top"));
    if (!archiver || archiver->utf8() != "NSKeyedArchiver" || !objects || !top)
        return std::nullopt;
    auto rootIndex = uidOf(top->objectForKey("root"));
    if (!rootIndex || *rootIndex >= objects->count())
        return std::nullopt;
    auto root = rt::dynamicCast<NSDictionary>(objects->items()[*rootIndex]);
    if (!root || !isDictionaryClass(*objects, *root))
        return std::nullopt;
    auto keys = rt::dynamicCast<NSArray>(root->objectForKey("NS.keys"));
    auto values = rt::dynamicCast<NSArray>(root->objectForKey("NS.objects"));
    if (!keys || !values || keys->count() != values->count())
        return std::nullopt;
    PGNStorageLegacyPairs out;
    for (size_t i = 0; i < keys->count(); ++i) {
        auto key = textOf(*objects, keys->items()[i]);
        auto value = textOf(*objects, values->items()[i]);
        if (key && value)
            out.pairs.emplace_back(key, value);
        else
            ++out.skipped;
    }
    return out;
}
