#include "shell/JZAdSupport.h"

#include "platform/adsupport/ASIdentifierManager.h"
#include "platform/adsupport/ATTrackingManager.h"
#include "platform/uikit/UIDevice.h"

rt::Ref<NSString> JZAdSupport::getIdfaIndentify()
{
    if (UIDevice::currentDevice()->isSystemVersionAtLeast(14)) {
        auto status = ATTrackingManager::trackingAuthorizationStatus();
        if (status == ATTrackingManagerAuthorizationStatus::NotDetermined) {
            ATTrackingManager::requestTrackingAuthorization([](ATTrackingManagerAuthorizationStatus) {});
            return nsstr("");
        }
        if (status != ATTrackingManagerAuthorizationStatus::Authorized)
            return nsstr("");
    }
    auto identifier = ASIdentifierManager::sharedManager()->advertisingIdentifier();
    return identifier ? identifier->UUIDString() : nsstr("");
}

RT_IMPLEMENT(JZAdSupport)
{
    cls.classMethod<&JZAdSupport::getIdfaIndentify>("getIdfaIndentify");
}
