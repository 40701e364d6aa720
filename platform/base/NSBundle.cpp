#include "platform/base/NSBundle.h"

#include "platform/base/NSData.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/PropertyList.h"

#include <filesystem>

namespace {

std::mutex g_bundleLock;
std::string g_bundleFolder;
rt::Ref<NSBundle> g_mainBundle;

std::string executableFolder()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : path.parent_path().string();
}

rt::Ref<NSDictionary> bundleInfoOf(const std::string& folder)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr("com.quorbit.shellapp"), "CFBundleIdentifier");
    info->setObject(nsstr("shellapp"), "CFBundleName");
    if (auto data = NSData::dataWithContentsOfFile(folder + "/Info.plist")) {
        if (auto plist = rt::dynamicCast<NSDictionary>(
                NSPropertyListSerialization::propertyListWithData(data.get(), NSPropertyListImmutable))) {
            for (auto& [key, value] : plist->entries())
                info->setObject(value, key);
        }
    }
    return info;
}

// A resource name or directory is a path inside the bundle's folder: never absolute, never with
// NUL, never through "..".
bool staysInside(std::string_view path)
{
    if (path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// A type is one extension: no folders and nothing that climbs.
bool isPlainType(std::string_view type)
{
    return type.find('/') == std::string_view::npos && type.find('\0') == std::string_view::npos
        && type != "..";
}

} // namespace

NSBundle::NSBundle(std::string folder)
    : m_folder(std::move(folder))
    , m_info(bundleInfoOf(m_folder))
{
}

rt::Ref<NSBundle> NSBundle::mainBundle()
{
    std::lock_guard guard(g_bundleLock);
    if (!g_mainBundle)
        g_mainBundle = rt::make<NSBundle>(g_bundleFolder.empty() ? executableFolder() : g_bundleFolder);
    return g_mainBundle;
}

void NSBundle::setMainBundlePath(std::string folder)
{
    std::lock_guard guard(g_bundleLock);
    g_bundleFolder = std::move(folder);
    g_mainBundle = nullptr;
}

rt::Ref<NSString> NSBundle::bundlePath() const
{
    return nsstr(m_folder);
}

std::optional<std::string> NSBundle::pathForResource(std::string_view name, std::string_view type) const
{
    return pathForResource(name, type, {});
}

std::optional<std::string> NSBundle::pathForResource(
    std::string_view name, std::string_view type, std::string_view directory) const
{
    if (name.empty() || !staysInside(name) || !staysInside(directory) || !isPlainType(type))
        return std::nullopt;
    std::string path = m_folder + "/";
    if (!directory.empty())
        path += std::string(directory) + "/";
    path += name;
    if (!type.empty())
        path += "." + std::string(type);
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path))
        return std::nullopt;
    return path;
}

rt::Ref<NSBundle> NSBundle::bundleWithPath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return nullptr;
    bool isDirectory = false;
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) || !isDirectory)
        return nullptr;
    return rt::make<NSBundle>(std::string(path));
}

rt::Ref<NSBundle> NSBundle::bundleForClass(const rt::Class*)
{
    return mainBundle();
}

rt::Ref<NSDictionary> NSBundle::stringsTable(std::string_view table) const
{
    std::lock_guard guard(m_tablesLock);
    if (auto known = m_tables.find(table); known != m_tables.end())
        return known->second;
    rt::Ref<NSDictionary> texts;
    if (auto path = pathForResource(table, "strings")) {
        if (auto data = NSData::dataWithContentsOfFile(*path))
            texts = rt::dynamicCast<NSDictionary>(
                NSPropertyListSerialization::propertyListWithData(data.get(), NSPropertyListImmutable));
    }
    m_tables.emplace(std::string(table), texts);
    return texts;
}

rt::Ref<NSString> NSBundle::localizedStringForKey(
    const rt::Ref<NSString>& key, const rt::Ref<NSString>& value, std::string_view table) const
{
    auto fallback = [&] {
        if (value && value->length() > 0)
            return value;
        return key ? key : nsstr("");
    };
    if (!key)
        return fallback();
    // A table is a file of the bundle's own folder, never a path.
    if (table.empty())
        table = "Localizable";
    if (table.find('/') != std::string_view::npos)
        return fallback();
    if (auto texts = stringsTable(table)) {
        if (auto text = rt::dynamicCast<NSString>(texts->objectForKey(key.get())))
            return text;
    }
    return fallback();
}

rt::Ref<NSDictionary> NSBundle::infoDictionary() const
{
    return m_info;
}

rt::Id NSBundle::objectForInfoDictionaryKey(std::string_view key) const
{
    return m_info->objectForKey(key);
}

rt::Ref<NSString> NSBundle::bundleIdentifier() const
{
    return rt::dynamicCast<NSString>(objectForInfoDictionaryKey("CFBundleIdentifier"));
}

namespace {
rt::Ref<NSBundle> bundleWithPathString(const rt::Ref<NSString>& path)
{
    return path ? NSBundle::bundleWithPath(path->utf8()) : nullptr;
}
std::optional<std::string> pathForResourceInDirectory(
    NSBundle* self, NSString* name, NSString* type, NSString* directory)
{
    if (!name)
        return std::nullopt;
    return self->pathForResource(
        name->utf8(), type ? type->utf8() : std::string(), directory ? directory->utf8() : std::string());
}
std::optional<std::string> pathForResourceOfType(NSBundle* self, NSString* name, NSString* type)
{
    return pathForResourceInDirectory(self, name, type, nullptr);
}
rt::Ref<NSString> localizedString(NSBundle* self, NSString* key, NSString* value, NSString* table)
{
    return self->localizedStringForKey(
        rt::Ref<NSString>(key), rt::Ref<NSString>(value), table ? table->utf8() : std::string());
}
} // namespace

RT_IMPLEMENT(NSBundle)
{
    cls.classMethod<&NSBundle::mainBundle>("mainBundle");
    cls.classMethod<&bundleWithPathString>("bundleWithPath:");
    cls.classMethod<&NSBundle::bundleForClass>("bundleForClass:");
    cls.method<&NSBundle::bundlePath>("bundlePath");
    cls.method<&pathForResourceInDirectory>("pathForResource:ofType:inDirectory:");
    cls.method<&pathForResourceOfType>("pathForResource:ofType:");
    cls.method<&localizedString>("localizedStringForKey:value:table:");
    cls.method<&NSBundle::infoDictionary>("infoDictionary");
    cls.method<&NSBundle::bundleIdentifier>("bundleIdentifier");
}
