#include "platform/uikit/UILocalNotification.h"

RT_IMPLEMENT(UILocalNotification)
{
    cls.method<&UILocalNotification::alertTitle>("alertTitle");
    cls.method<&UILocalNotification::alertBody>("alertBody");
    cls.method<&UILocalNotification::userInfo>("userInfo");
    cls.method<&UILocalNotification::category>("category");
}
