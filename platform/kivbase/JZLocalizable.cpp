#include "platform/kivbase/JZLocalizable.h"

#include "platform/base/NSBundle.h"

#include <mutex>

namespace {
std::mutex g_localizableLock;
bool g_installed = false;
rt::Ref<NSDictionary> g_user;
rt::Ref<NSDictionary> g_developer;
// The main bundle's folder the texts bundle was looked up in, and that bundle (nothing when absent).
std::string g_mainFolder;
bool g_looked = false;
rt::Ref<NSBundle> g_texts;

enum class Audience { User, Developer };

rt::Ref<NSString> lookup(Audience audience, const rt::Ref<NSString>& key)
{
    if (!key)
        return nsstr("");
    auto main = NSBundle::mainBundle();
    std::string folder = main->bundlePath()->utf8();
    rt::Ref<NSBundle> texts;
    {
        std::lock_guard guard(g_localizableLock);
        if (g_installed) {
            const auto& table = audience == Audience::User ? g_user : g_developer;
            if (table) {
                if (auto text = rt::dynamicCast<NSString>(table->objectForKey(key.get())))
                    return text;
            }
            return key;
        }
        if (!g_looked || g_mainFolder != folder) {
            auto path = main->pathForResource("JZLocalizable", "bundle");
            g_texts = path ? NSBundle::bundleWithPath(*path) : nullptr;
            g_mainFolder = folder;
            g_looked = true;
        }
        texts = g_texts;
    }
    if (!texts)
        return key;
    return texts->localizedStringForKey(key, nullptr, audience == Audience::User ? "User" : "Developer");
}
} // namespace

rt::Ref<NSString> JZLocalizable::userLocalizedStringForKey(const rt::Ref<NSString>& key)
{
    return lookup(Audience::User, key);
}

rt::Ref<NSString> JZLocalizable::devLocalizedStringForKey(const rt::Ref<NSString>& key)
{
    return lookup(Audience::Developer, key);
}

void JZLocalizable::setTables(rt::Ref<NSDictionary> user, rt::Ref<NSDictionary> developer)
{
    std::lock_guard guard(g_localizableLock);
    g_installed = true;
    g_user = std::move(user);
    g_developer = std::move(developer);
}

void JZLocalizable::useBundleTables()
{
    std::lock_guard guard(g_localizableLock);
    g_installed = false;
    g_user = nullptr;
    g_developer = nullptr;
    g_looked = false;
}

RT_IMPLEMENT(JZLocalizable)
{
    cls.classMethod<&JZLocalizable::userLocalizedStringForKey>("userLocalizedStringForKey:");
    cls.classMethod<&JZLocalizable::devLocalizedStringForKey>("devLocalizedStringForKey:");
}
