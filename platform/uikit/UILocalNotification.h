// The legacy local notification: fire date, alert title and body, user information and category.
// Scheduled with UIApplication::scheduleLocalNotification, which records it (tests read the list).
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class UILocalNotification final : public rt::Object {
    RT_CLASS(UILocalNotification, rt::Object)
public:
    UILocalNotification() = default;
    // Seconds since 1970 on the dispatch wall clock.
    double fireDate() const { return m_fireDate; }
    void setFireDate(double seconds) { m_fireDate = seconds; }
    rt::Ref<NSString> alertTitle() const { return m_title; }
    void setAlertTitle(rt::Ref<NSString> text) { m_title = std::move(text); }
    rt::Ref<NSString> alertBody() const { return m_body; }
    void setAlertBody(rt::Ref<NSString> text) { m_body = std::move(text); }
    rt::Ref<NSDictionary> userInfo() const { return m_userInfo; }
    void setUserInfo(rt::Ref<NSDictionary> info) { m_userInfo = std::move(info); }
    rt::Ref<NSString> category() const { return m_category; }
    void setCategory(rt::Ref<NSString> text) { m_category = std::move(text); }

private:
    double m_fireDate { 0 };
    rt::Ref<NSString> m_title;
    rt::Ref<NSString> m_body;
    rt::Ref<NSDictionary> m_userInfo;
    rt::Ref<NSString> m_category;
};
