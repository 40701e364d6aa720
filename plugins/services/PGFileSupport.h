// What the file plug-in's sources share: reading a call's arguments, where a path really leads once
// symbolic links are resolved, and the small text operations on paths the plug-in needs.
#pragma once

#include "plugins/services/PGFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pgfile {

// The roots a page may name, in the order they are answered.
inline constexpr std::array kRootTypes {
    PTRootType::PrivateWWW,
    PTRootType::PrivateDocuments,
    PTRootType::PublicDocuments,
    PTRootType::PublicDownloads,
};

// arguments[0], the callback id (nothing when it is no text).
rt::Ref<NSString> callbackOf(PGMethod* method);
// Calls without any argument are dropped without an answer: there is nobody to answer.
bool hasArguments(PGMethod* method);
// arguments[1] as the method's parameter array (empty when it is none).
rt::Ref<NSArray> parametersOf(PGMethod* method);
// The integer value of a number, or of a text that starts with one ("42", " -7px"; a text without
// leading digits is 0); nothing for anything else or a text beyond the 64-bit range.
std::optional<long long> integerOf(const rt::Object* value);

// The place a standardised absolute path names with every symbolic link resolved
// (PTPathUtil::resolvedPath, the rule every write path of the engine uses). With PGLinkUse::Link
// the last component stays as it is (the link itself is meant).
std::optional<std::string> realLocation(const std::string& path, PGLinkUse use);

// The text after the last "/" (the whole text when there is none).
std::string lastComponent(std::string_view path);
// The text before the last "/" ("/" for a path directly below the top), nothing without a "/".
std::optional<std::string> parentOf(std::string_view path);
// Whether an item is there (links followed) and whether it is a folder.
struct Item final {
    bool exists { false };
    bool isDirectory { false };
};
Item itemAt(const std::string& path);

// A system path that may be read (standardised): inside one of the application's places (the four
// roots, and its tmp, data and log directories) as written and also once symbolic links are
// resolved, as PTPathUtil::allowsReadPath has it; nothing otherwise. The zip and push plug-ins read
// their sources by the same rule.
std::optional<std::string> readableSystemPath(const std::string& path, const QNDCoreAppContext* app);

} // namespace pgfile
