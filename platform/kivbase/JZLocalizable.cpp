#include "platform/kivbase/JZLocalizable.h"

#include <mutex>

namespace {
std::mutex g_localizableLock;
rt::Ref<NSDictionary> g_user;
rt::Ref<NSDictionary> g_developer;

rt::Ref<NSString> lookup(const rt::Ref<NSDictionary>& table, const rt::Ref<NSString>& key)
{
    if (!key)
        return nsstr("");
    std::lock_guard guard(g_localizableLock);
    if (table) {
        if (auto text = rt::dynamicCast<NSString>(table->objectForKey(key.get())))
            return text;
    }
    return key;
}
} // namespace

rt::Ref<NSString> JZLocalizable::userLocalizedStringForKey(const rt::Ref<NSString>& key)
{
    return lookup(g_user, key);
}

rt::Ref<NSString> JZLocalizable::devLocalizedStringForKey(const rt::Ref<NSString>& key)
{
    return lookup(g_developer, key);
}

void JZLocalizable::setTables(rt::Ref<NSDictionary> user, rt::Ref<NSDictionary> developer)
{
    std::lock_guard guard(g_localizableLock);
    g_user = std::move(user);
    g_developer = std::move(developer);
}

RT_IMPLEMENT(JZLocalizable)
{
    cls.classMethod<&JZLocalizable::userLocalizedStringForKey>("userLocalizedStringForKey:");
    cls.classMethod<&JZLocalizable::devLocalizedStringForKey>("devLocalizedStringForKey:");
}
