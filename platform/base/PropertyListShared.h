// What the XML and binary property list formats share: the kinds of values, the order keys are
// written in, how read values are made (mutable or not, as asked) and each format's reader and writer.
// Writers take lists already found valid; readers answer nothing and say why in `error`.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/PropertyList.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plist::detail {

constexpr std::string_view kUidKey = "CF$UID";

enum class Kind : uint8_t { String, Integer, Real, Boolean, Date, Data, Array, Dictionary, Invalid };

Kind kindOf(const rt::Object* object);

// The dictionary's entries in the order both formats write them: by UTF-16 key.
std::vector<const NSDictionary::Entry*> sortedEntries(const NSDictionary& dictionary);

rt::Id makeString(std::u16string text, NSPropertyListMutabilityOptions options);
rt::Id makeData(std::vector<uint8_t> bytes, NSPropertyListMutabilityOptions options);
rt::Id makeArray(std::vector<rt::Id> items, NSPropertyListMutabilityOptions options);
rt::Id makeDictionary(std::vector<NSDictionary::Entry> entries, NSPropertyListMutabilityOptions options);
// A keyed-archive reference as the dictionary {"CF$UID" = uid}.
rt::Id uidDictionary(uint64_t uid, NSPropertyListMutabilityOptions options);

std::string writeXML(const rt::Object* root);
std::vector<uint8_t> writeBinary(const rt::Object* root);
rt::Id readXML(std::string_view text, NSPropertyListMutabilityOptions options, std::string& error);
rt::Id readBinary(
    std::span<const uint8_t> bytes, NSPropertyListMutabilityOptions options, std::string& error);

} // namespace plist::detail
