// The program's main bundle: a folder (the executable's own unless a test or the program sets
// another) whose resources are files "NAME.TYPE", and its information: the folder's "Info.plist"
// when it has one, over the program's own defaults ("CFBundleIdentifier" "com.quorbit.shellapp",
// "CFBundleName" "shellapp"). Thread-safe.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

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

    rt::Ref<NSString> bundlePath() const;
    // The path of the resource file "name.type" in the bundle folder, nothing when there is no such
    // file (or the name would leave the folder).
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    rt::Ref<NSDictionary> infoDictionary() const;
    rt::Id objectForInfoDictionaryKey(std::string_view key) const;
    rt::Ref<NSString> bundleIdentifier() const;

    // Test side (and the program's): the main bundle becomes this folder; the empty text goes back
    // to the executable's folder.
    static void setMainBundlePath(std::string folder);

private:
    std::string m_folder;
    rt::Ref<NSDictionary> m_info;
};
