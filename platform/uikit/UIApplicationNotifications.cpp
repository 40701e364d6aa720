// The application's notification side: legacy local notifications and the icon's badge.
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILocalNotification.h"

void UIApplication::scheduleLocalNotification(rt::Ref<UILocalNotification> notification)
{
    if (notification)
        m_localNotifications.push_back(std::move(notification));
}

void UIApplication::setScheduledLocalNotifications(std::vector<rt::Ref<UILocalNotification>> list)
{
    m_localNotifications = std::move(list);
}

void UIApplication::setApplicationIconBadgeNumber(long number)
{
    m_badge = number;
    m_badgeHistory.push_back(number);
}
