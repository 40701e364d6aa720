#include "editor/UIDeviceKWME.h"

#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKitTypes.h"

void UIDeviceKWME::KWME_setOrientation(long orientation)
{
    // A device orientation has the number of the interface orientation it shows upright.
    if (orientation < static_cast<long>(UIInterfaceOrientation::Portrait)
        || orientation > static_cast<long>(UIInterfaceOrientation::LandscapeLeft))
        return;
    UIDevice::currentDevice()->setOrientation(static_cast<UIDeviceOrientation>(orientation));
}
