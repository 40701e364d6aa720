#include "platform/adsupport/ASIdentifierManager.h"

#include "platform/adsupport/ATTrackingManager.h"
#include "platform/uikit/UIDevice.h"

#include <mutex>

namespace {
std::mutex g_lock;
rt::Ref<NSUUID> g_identifier;
} // namespace

rt::Ref<ASIdentifierManager> ASIdentifierManager::sharedManager()
{
    static rt::Ref<ASIdentifierManager> shared = rt::make<ASIdentifierManager>();
    return shared;
}

rt::Ref<NSUUID> ASIdentifierManager::advertisingIdentifier() const
{
    if (UIDevice::currentDevice()->isSystemVersionAtLeast(14)
        && ATTrackingManager::trackingAuthorizationStatus()
            != ATTrackingManagerAuthorizationStatus::Authorized)
        return NSUUID::UUIDWithString("00000000-0000-0000-0000-000000000000");
    std::lock_guard guard(g_lock);
    if (!g_identifier)
        g_identifier = rt::make<NSUUID>();
    return g_identifier;
}

void ASIdentifierManager::setAdvertisingIdentifier(rt::Ref<NSUUID> identifier)
{
    std::lock_guard guard(g_lock);
    g_identifier = std::move(identifier);
}

RT_IMPLEMENT(ASIdentifierManager)
{
    cls.classMethod<&ASIdentifierManager::sharedManager>("sharedManager");
    cls.method<&ASIdentifierManager::advertisingIdentifier>("advertisingIdentifier");
}
