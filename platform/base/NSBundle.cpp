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

// A resource name or type may not climb out of the folder or name a subfolder.
bool isPlainName(std::string_view name)
{
    return name.find('/') == std::string_view::npos && name != "." && name != ".."
        && name.find('\0') == std::string_view::npos;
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
    if (name.empty() || !isPlainName(name) || !isPlainName(type))
        return std::nullopt;
    std::string path = m_folder + "/" + std::string(name);
    if (!type.empty())
        path += "." + std::string(type);
    bool isDirectory = false;
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) || isDirectory)
        return std::nullopt;
    return path;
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

RT_IMPLEMENT(NSBundle)
{
    cls.classMethod<&NSBundle::mainBundle>("mainBundle");
    cls.method<&NSBundle::bundlePath>("bundlePath");
    cls.method<&NSBundle::infoDictionary>("infoDictionary");
    cls.method<&NSBundle::bundleIdentifier>("bundleIdentifier");
}
