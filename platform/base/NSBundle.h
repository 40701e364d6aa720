// Bundles: folders of resources. The program's main bundle is the executable's folder unless a test
// or the program sets another; its information is the folder's "Info.plist" when it has one, over
// the program's own defaults ("CFBundleIdentifier" "com.quorbit.shellapp", "CFBundleName"
// "shellapp"). Resource bundles are folders of type "bundle" inside it ("QuendraApi.bundle"),
// opened with bundleWithPath. Resources are named by paths relative to the bundle's folder: a name
// or directory that is absolute, holds NUL or climbs with ".." names nothing. Thread-safe.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class NSBundle final : public rt::Object {
    RT_CLASS(NSBundle, rt::Object)
public:
    NSBundle() = default;
    explicit NSBundle(std::string folder);

    static rt::Ref<NSBundle> mainBundle();
    // The bundle of the folder at `path`; nothing when it is not a folder.
    static rt::Ref<NSBundle> bundleWithPath(std::string_view path);
    // Every class of the program is in the main bundle: there are no framework bundles.
    static rt::Ref<NSBundle> bundleForClass(const rt::Class* cls);

    rt::Ref<NSString> bundlePath() const;
    // The path of the resource "name.type" (just "name" without a type) in the bundle's folder, or
    // in its sub-folder `directory`; the resource may be a file or a folder (a resource bundle).
    // Nothing when there is none, or when the name, type or directory would leave the folder.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    std::optional<std::string> pathForResource(
        std::string_view name, std::string_view type, std::string_view directory) const;
    // The text for `key` in the strings table `table` ("Localizable" when empty): the file
    // "TABLE.strings" in the bundle's folder, an XML (or binary) property list of texts by key,
    // read once. A missing key (or table) gives `value`, or the key itself when `value` is empty.
    rt::Ref<NSString> localizedStringForKey(
        const rt::Ref<NSString>& key, const rt::Ref<NSString>& value, std::string_view table) const;
    rt::Ref<NSDictionary> infoDictionary() const;
    rt::Id objectForInfoDictionaryKey(std::string_view key) const;
    rt::Ref<NSString> bundleIdentifier() const;

    // Test side (and the program's): the main bundle becomes this folder; the empty text goes back
    // to the executable's folder.
    static void setMainBundlePath(std::string folder);

private:
    rt::Ref<NSDictionary> stringsTable(std::string_view table) const;

    std::string m_folder;
    rt::Ref<NSDictionary> m_info;
    mutable std::mutex m_tablesLock;
    // Tables read so far, by name; nothing for a table that is missing or unreadable.
    mutable std::map<std::string, rt::Ref<NSDictionary>, std::less<>> m_tables;
};
